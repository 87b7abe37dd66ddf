/*
 * Turns exchange events into console lines. Each callback takes a time stamp, has a static
 * function build the text and passes the result to PrintLines. The static functions use nothing
 * but their arguments, so the same input gives the same lines without an application. Callbacks
 * run on the exchange thread, so the application and the protocol must stay alive until that
 * thread has ended.
 */
#include "StdObserver.h"

#include "App.h"
#include "Protocol.h"
#include "TextConv.h"

#include <QLocale>
#include <QTime>

#include <algorithm>

namespace {

QString Event(const QString& time, const QString& text) {
    // Both arguments are placed in one pass, so a percent sign in the first is not taken for a
    // placeholder.
    return QStringLiteral("%1: %2").arg(time, text);
}

QString Hex2(int value) {
    return QString::asprintf("%.2X", value);
}

} // namespace

void TStdDataObserver::PrintLines(const QStringList& lines) {
    for (const QString& line : lines)
        application_.Print(line, true, true);
}

QString TStdDataObserver::TimeStamp() {
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    // Removes the time zone field, and simplified() then drops the space it leaves at the end.
    format.remove(u't');
    return QLocale().toString(QTime::currentTime(), format.simplified());
}

QString TStdDataObserver::RequestLine(const QString& time, uint16_t command, const uint8_t* frame,
                                      int frameLength, int dataLength, bool isShort) {
    // Groups counted from the end of the frame: checksum, data, byte count, command, address,
    // delimiter; whatever comes before them is the preamble.
    std::vector<int> tail = {1};
    // A group of size 0 would show up as a double space in the line.
    if (dataLength != 0)
        tail.push_back(dataLength);
    tail.push_back(1);
    tail.push_back(command > 0xFF ? 2 : 1);
    tail.push_back(isShort ? 1 : 5);
    tail.push_back(1);
    QStringList groups;
    // Walks backwards because the preamble length is not passed in. A 10-byte short frame of
    // command 0 without data gives five one-byte groups, so end goes from 10 to 5 and the first 5
    // bytes are the preamble.
    int end = frameLength;
    for (int size : tail) {
        // Clamped so that a frame shorter than its groups is not read before its start.
        const int start = std::max(end - size, 0);
        groups.prepend(probe::HexDigits(frame + start, end - start));
        end = start;
    }
    groups.prepend(probe::HexDigits(frame, end));
    return Event(time, QStringLiteral("Отправка: ") + groups.join(u' '));
}

// Without a protocol the status is printed as four hexadecimal digits and no fields are decoded.
QStringList TStdDataObserver::AnswerLines(const QString& time, const TAnswer& answer,
                                          const TProtocol* protocol) {
    // The preamble is rebuilt from its count.
    QString s = QStringLiteral("FF").repeated(answer.Preambles);
    s += u' ' + Hex2(answer.Delimiter);
    s += u' ' + probe::HexDigits(answer.Address.Address.data(), answer.Address.IsShort ? 1 : 5);
    s += u' ' + Hex2(answer.Command) + u' ' + Hex2(answer.ByteCount);
    s += u' ' + probe::HexDigits(answer.Status.data(), 2);
    // The byte count includes the two status bytes, so 2 means that there is no data to show.
    if (answer.ByteCount != 2)
        s += u' ' + probe::HexDigits(answer.Data.data(), answer.DataLength());
    s += u' ' + Hex2(answer.Checksum);

    QStringList lines;
    lines << Event(time, QStringLiteral("Данные получены: ") + s);

    // The response code is the high byte: 40 and 00 give 16384, printed as "4000" if the protocol
    // has no text for it.
    const int value = answer.Status[0] * 256 + answer.Status[1];
    const TStatus* status = protocol ? protocol->FindStatus(value) : nullptr;
    lines << QStringLiteral("Статус: %1")
                 .arg(status ? status->Text : QString::asprintf("%.4X", value));

    // Fields are decoded only when the response code is zero; otherwise the status line is the
    // last one.
    const TCommand* command =
        answer.Status[0] == 0 && protocol ? protocol->FindCommand(answer.Command) : nullptr;
    if (command) {
        // Shared by all fields: DecodeParam moves it past each one, so the next starts where the
        // last ended.
        int offset = 0;
        for (const TCommandParam& p : command->OutParams)
            lines << QStringLiteral("%1: %2").arg(
                p.Name,
                DecodeParam(answer.Data.data(), answer.DataLength(), p.Length, p.Format, offset));
    }
    return lines;
}

QString TStdDataObserver::TimeoutLine(const QString& time) {
    return Event(time, QStringLiteral("Превышен интервал ожидания ответа"));
}

QString TStdDataObserver::RejectedLine(const QString& time) {
    return Event(time, QStringLiteral("Запрос не обработан"));
}

void TStdDataObserver::RequestSent(uint16_t command, const uint8_t* frame, int frameLength,
                                   int dataLength, bool isShort) {
    PrintLines({RequestLine(TimeStamp(), command, frame, frameLength, dataLength, isShort)});
}

void TStdDataObserver::AnswerReceived(const TAnswer& answer) {
    PrintLines(AnswerLines(TimeStamp(), answer, &protocol_));
}

void TStdDataObserver::AnswerTimeout() {
    PrintLines({TimeoutLine(TimeStamp())});
}

void TStdDataObserver::RequestRejected() {
    PrintLines({RejectedLine(TimeStamp())});
}
