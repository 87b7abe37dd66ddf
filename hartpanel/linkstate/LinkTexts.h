// The texts of the status bar: the port and its state, the last exchange, the step of a
// running request sequence. Plain functions over plain values.
#pragma once

#include "DataCore.h"

#include <QString>

namespace linkstate {

// The port as the status bar shows it.
struct TPortView {
    int Number = 0; // n of "COMn"
    QString Device; // what the port opens: a link's target, else the device path
    TPortState State = TPortState::Closed;
    QString Failure; // the message of the failure that closed or lost the port, or empty
};

// "COM1 → /dev/ttyUSB0: открыт", "…: закрыт", "…: потерян (линия оборвалась)"; the reason of
// a failure in brackets, on one line.
QString PortText(const TPortView& port);

// "Прибор 3: ответ, 412 мс", "Прибор 3: нет ответа", "Прибор 3: ошибка связи"; empty before
// the first exchange.
QString ExchangeText(const TExchangeReport& exchange);

// "Запрос 3 из 10, попытка 2 из 4"; without the attempt before the first one goes out.
QString ProgressText(int request, int requests, int attempt, int attempts);

// What a cancelled sequence waits for before it ends.
struct TCancelWait {
    bool OwnAttempt = false;   // its own attempt is on the line, until an answer or the limit
    int TimeLimitMs = 0;       // the answer time limit of that attempt
    bool OtherRequest = false; // another request (a periodic poll) holds the line
    int Device = -1;           // that request's device number; -1: a bare address
};

// "Прерывается…", then in brackets what the sequence waits for: "(ждёт ответа на
// отправленный запрос, не дольше 2 с)", "(линия занята запросом к прибору 3)", "(линия занята
// другим запросом)".
QString CancellingText(const TCancelWait& wait);

// The reason of a failure message on one line: an opening failure ("Ошибка открытия порта",
// then "<device>: <reason>", perhaps a line on access rights) gives its reason; any other
// message its lines joined.
QString FailureReason(const QString& message);

// What a port path opens: the target of a symbolic link (also one that points nowhere), else
// the path itself.
QString PortDevice(const QString& path);

} // namespace linkstate
