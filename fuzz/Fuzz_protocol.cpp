// Feeds arbitrary bytes to the console tester's protocol file loader as the content of
// "Protocol.xml"; for a file that loads, every request field is validated and packed and every
// answer field decoded with the input as typed text and answer data. The same bytes also go
// through every parameter format directly. Nothing may crash or write past the 26-byte buffer.
#include "Protocol.h"

#include <QByteArray>
#include <QString>

#include <cstdlib>

namespace {

void Exercise(const TCommandParam& in, const QString& typed, const uint8_t* answer,
              int answerLength) {
    uint8_t data[26] = {};
    int offset = 0;
    QString text = typed;
    if (ValidateParam(text, in.Format, in.Length, 2026)) {
        try {
            EncodeParam(text, in.Format, in.Length, data, 26, offset);
        } catch (const EProtocolError&) {
        }
    }
    if (offset < 0 || offset > 26)
        std::abort();
    int decodeOffset = 0;
    DecodeParam(answer, answerLength, in.Length, in.Format, decodeOffset);
    decodeOffset = answerLength / 2;
    DecodeParam(answer, answerLength, in.Length, in.Format, decodeOffset);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
    const QString typed = QString::fromUtf8(input.left(64));
    // Answer data as the exchange hands it over: at most 26 bytes, in a buffer of that size.
    const int answerLength = static_cast<int>(std::min<size_t>(size, 26));
    uint8_t answer[26] = {};
    std::copy(bytes, bytes + answerLength, answer);

    try {
        const TProtocol protocol = TProtocol::LoadFromBytes(input);
        for (int i = 0; i < protocol.CommandCount() && i < 64; ++i) {
            const TCommand& c = protocol.Commands(i);
            protocol.FindCommand(c.Id);
            for (const TCommandParam& p : c.InParams)
                Exercise(p, typed, answer, answerLength);
            for (const TCommandParam& p : c.OutParams)
                Exercise(p, typed, answer, answerLength);
        }
        for (int i = 0; i < protocol.StatusCount() && i < 64; ++i)
            protocol.FindStatus(protocol.Statuses(i).Id);
    } catch (const EProtocolError&) {
    }

    for (int format = pfByte; format <= pfDate; ++format)
        for (int length : {0, 1, 3, 26, 27, static_cast<int>(size)})
            Exercise(TCommandParam{QString(), static_cast<TParamFormat>(format), length}, typed,
                     answer, answerLength);
    return 0;
}
