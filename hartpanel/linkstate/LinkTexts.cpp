/*
 * Composes the status bar's texts by appending optional parts to a fixed start, from the values
 * passed in. The port text draws on the failure reducer, which turns a message of several lines
 * into one. Only the lookup of a port's device touches the file system; the rest keeps no state
 * and reads none.
 */
#include "LinkTexts.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace linkstate {

QString PortText(const TPortView& port) {
    QString text = QStringLiteral("COM%1").arg(port.Number);
    if (!port.Device.isEmpty())
        text += QStringLiteral(" → ") + port.Device;
    // An open port returns at once, so a failure text still held in the view is not shown. The
    // other states go on to the reason.
    switch (port.State) {
    case TPortState::Open:
        return text + QStringLiteral(": открыт");
    case TPortState::Closed:
        text += QStringLiteral(": закрыт");
        break;
    case TPortState::Lost:
        text += QStringLiteral(": потерян");
        break;
    }
    const QString reason = FailureReason(port.Failure);
    if (!reason.isEmpty())
        text += QStringLiteral(" (") + reason + QLatin1Char(')');
    return text;
}

QString ExchangeText(const TExchangeReport& exchange) {
    QString result;
    switch (exchange.Result) {
    case erNone:
        return QString();
    case erAnswer:
        result = QStringLiteral("ответ");
        // A negative time means none was measured and is left out; 0 is a real time and is shown.
        if (exchange.ResponseMs >= 0)
            result += QStringLiteral(", %1 мс").arg(exchange.ResponseMs);
        break;
    case erTimeout:
        result = QStringLiteral("нет ответа");
        break;
    case erLinkError:
        result = QStringLiteral("ошибка связи");
        break;
    }
    const QString who = exchange.Device >= 0 ? QStringLiteral("Прибор %1").arg(exchange.Device)
                                             : QStringLiteral("Запрос");
    return who + QStringLiteral(": ") + result;
}

QString ProgressText(int request, int requests, int attempt, int attempts) {
    QString text = QStringLiteral("Запрос %1 из %2").arg(request).arg(requests);
    // Attempts count from 1, so 0 means that none has gone out yet.
    if (attempt > 0)
        text += QStringLiteral(", попытка %1 из %2").arg(attempt).arg(attempts);
    return text;
}

QString CancellingText(const TCancelWait& wait) {
    QString text = QStringLiteral("Прерывается…");
    // The sequence's own attempt comes first: if both flags are set, the other request is not
    // mentioned.
    if (wait.OwnAttempt) {
        // Whole seconds, rounded up: the wait is never longer than said.
        const int seconds = std::max(1, (wait.TimeLimitMs + 999) / 1000);
        // 2000 ms gives 2, 2001 ms gives 3, and a limit of 0 is still shown as 1.
        text +=
            QStringLiteral(" (ждёт ответа на отправленный запрос, не дольше %1 с)").arg(seconds);
    } else if (wait.OtherRequest) {
        text += wait.Device >= 0
                    ? QStringLiteral(" (линия занята запросом к прибору %1)").arg(wait.Device)
                    : QStringLiteral(" (линия занята другим запросом)");
    }
    return text;
}

QString FailureReason(const QString& message) {
    QStringList lines = message.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Splitting drops only lines of no length. Lines of blanks become empty by trimming, so they
    // can be removed only afterwards.
    for (QString& line : lines)
        line = line.trimmed();
    lines.removeAll(QString());
    if (lines.isEmpty())
        return QString();
    // Needs the exact heading and a second line. Further lines, such as advice on access rights,
    // are dropped.
    if (lines.size() >= 2 && lines[0] == QStringLiteral("Ошибка открытия порта")) {
        // "<device>[ → <target>]: <reason>": the status bar names the device already.
        const QString& line = lines[1];
        // Searching from the end keeps a ": " inside the device part out of the reason.
        const qsizetype colon = line.lastIndexOf(QStringLiteral(": "));
        return colon >= 0 ? line.mid(colon + 2) : line;
    }
    return lines.join(QStringLiteral("; "));
}

QString PortDevice(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString target = info.symLinkTarget();
        if (!target.isEmpty())
            return target;
    }
    return path;
}

} // namespace linkstate
