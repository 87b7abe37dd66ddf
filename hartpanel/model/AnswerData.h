// The one rule by which hartpanel hands an answer's data to the command set's readers, shared by
// the measurement model and the view manager so that both see the same values of an answer.
//
// An answer is read only at the byte count the analysers' command table gives its command
// (lmcmd::AnswerByteCount): a shorter answer is never read past its data, and a longer one is
// not taken for the layout the table describes. A command without a fixed count (48, 138)
// gives its data as they came; its reader takes the bytes it needs, or nothing when they are
// not all there.
#pragma once

#include "CommandSet.h"
#include "DataCore.h"

#include <optional>

namespace lmcmd {

// The answer's data bytes when its byte count is its command's, else nothing.
std::optional<Bytes> TableData(const THartAnswer& answer);

// What `reader` (a reader of CommandSet.h) finds in the data of an answer that succeeded
// (response code 0) at its command's byte count; nothing for any other answer.
template <typename Reader>
auto ReadSucceeded(const THartAnswer& answer, Reader reader) -> decltype(reader(Bytes{})) {
    if (answer.ResponseCode != 0)
        return std::nullopt;
    const std::optional<Bytes> data = TableData(answer);
    if (!data)
        return std::nullopt;
    return reader(*data);
}

} // namespace lmcmd
