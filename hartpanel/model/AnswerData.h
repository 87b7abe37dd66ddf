// The one rule by which hartpanel hands an answer's data to the command set's readers, shared by
// the measurement model and the view manager so that both see the same values of an answer.
//
// An answer is read at the byte count the analysers' command table gives its command
// (lmcmd::AnswerByteCount): a shorter answer is never read past its data, and a longer one is
// not taken for the layout the table describes, unless the caller takes the leading bytes of a
// longer answer (TLength::AtLeast; HART lets a newer device append bytes to an answer). A command
// without a fixed count (48, 138) gives its data as they came; its reader takes the bytes it needs,
// or nothing when they are not all there.
#pragma once

#include "CommandSet.h"
#include "DataCore.h"

#include <optional>

namespace lmcmd {

enum class TLength {
    Exact,   // only at the command's byte count
    AtLeast, // at that count or longer, cut to it
};

// The answer's data bytes when its byte count is its command's (or, AtLeast, larger: then the
// leading bytes of that count), else nothing.
std::optional<Bytes> TableData(const THartAnswer& answer, TLength length = TLength::Exact);

// What `reader` (a reader of CommandSet.h) finds in the data of an answer that succeeded
// (response code 0) at its command's byte count; nothing for any other answer.
template <typename Reader>
auto ReadSucceeded(const THartAnswer& answer, Reader reader, TLength length = TLength::Exact)
    -> decltype(reader(Bytes{})) {
    if (answer.ResponseCode != 0)
        return std::nullopt;
    const std::optional<Bytes> data = TableData(answer, length);
    if (!data)
        return std::nullopt;
    return reader(*data);
}

} // namespace lmcmd
