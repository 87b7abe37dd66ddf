#include "AnswerData.h"

namespace lmcmd {

std::optional<Bytes> TableData(const THartAnswer& answer) {
    const std::optional<int> count = AnswerByteCount(answer.Command);
    if (count && answer.ByteCount != *count)
        return std::nullopt;
    return Bytes(answer.Data.data(), static_cast<size_t>(answer.DataLength()));
}

} // namespace lmcmd
