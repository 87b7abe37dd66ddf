// Feeds arbitrary bytes to the logging service's logger.ini reader as the file's content.
// Besides not crashing: a refusal names the file and leaves the caller's settings as they were;
// accepted settings are within their bounds (an absolute port, at least one device, devices by
// ascending number 0..14, periods 1..1440), and written out again as a plain file they read back
// the same.
#include "LoggerSettings.h"

#include <QByteArray>
#include <QString>

#include <cstdlib>

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

QByteArray Written(const loggersettings::TLoggerSettings& s) {
    QByteArray text = "[line]\nport = " + s.Port.toUtf8() + "\n";
    for (const loggersettings::TDeviceSettings& d : s.Devices)
        text += "[device " + QByteArray::number(d.Number) +
                "]\nperiod = " + QByteArray::number(d.PeriodMinutes) +
                "\npoll = " + (d.Poll ? "yes" : "no") + "\n";
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
    const QString fileName = QStringLiteral("logger.ini");
    const loggersettings::TLoggerSettings before{QStringLiteral("/dev/before"), {{9, 9, false}}};
    loggersettings::TLoggerSettings s = before;
    QString error;
    if (!loggersettings::Parse(text, fileName, s, &error)) {
        Check(error.startsWith(fileName + QLatin1Char(',')) ||
              error.startsWith(fileName + QLatin1Char(':')));
        Check(s == before);
        return 0;
    }
    Check(s.Port.startsWith(QLatin1Char('/')));
    Check(!s.Devices.isEmpty());
    int previous = -1;
    for (const loggersettings::TDeviceSettings& d : s.Devices) {
        Check(d.Number > previous && d.Number <= loggersettings::kMaxDeviceNumber);
        Check(d.PeriodMinutes >= loggersettings::kMinPeriodMinutes &&
              d.PeriodMinutes <= loggersettings::kMaxPeriodMinutes);
        previous = d.Number;
    }
    loggersettings::TLoggerSettings again;
    Check(loggersettings::Parse(Written(s), fileName, again, &error));
    Check(again == s);
    return 0;
}
