/*
 * Cuts an answer's data to its command's table length, so readers meet only the layout they parse.
 */
#include "AnswerData.h"

namespace lmcmd {

std::optional<Bytes> TableData(const THartAnswer& answer, TLength length) {
    const std::optional<int> count = AnswerByteCount(answer.Command);
    if (!count)
        return Bytes(answer.Data.data(), static_cast<size_t>(answer.DataLength()));
    // The byte count includes HART's two status bytes: a count of 6 leaves 4 data bytes.
    if (answer.ByteCount == *count || (length == TLength::AtLeast && answer.ByteCount > *count))
        return Bytes(answer.Data.data(), static_cast<size_t>(*count - 2));
    return std::nullopt;
}

} // namespace lmcmd
