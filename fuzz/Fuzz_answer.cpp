// Feeds arbitrary chunks to the answer reader with the options of both programs. The first
// byte picks the options and the expected address, the rest is the chunk.
#include "HartFrame.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    hart::AnswerOptions options;
    options.shortAddress = mode & 1;
    options.zeroAddressMatchesAny = mode & 2;
    options.readCheckByte = mode & 4;
    hart::LongAddress expected{};
    if (mode & 8)
        expected = hart::AnalyserLongAddress(0x0A1B2C);
    // Chunk in a buffer of its exact size, so that ASan catches any read past it.
    const std::span<const uint8_t> chunk(data + 1, size - 1);
    hart::Answer answer;
    const hart::ReadResult r = hart::ReadAnswer(chunk, options, expected, answer);
    if (r == hart::ReadResult::Ok && (answer.dataLength < 0 || answer.dataLength > hart::kMaxData ||
                                      answer.dataLength > static_cast<int>(answer.byteCount)))
        std::abort();
    return 0;
}
