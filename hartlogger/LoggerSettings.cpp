/*
 * Turns the text of an INI-like settings file into a TLoggerSettings, or into one Russian message
 * about the first problem found. Read() loads the bytes and hands them to Parse(), which runs a
 * fresh TParser over them. The parser goes line by line: a header in brackets makes its section
 * current, and a key line goes to the handler of the current section. Headers and keys are
 * recorded with their line numbers, so that a repeat can name the earlier place. What is lacking
 * is checked after the last line, and only then is the caller's structure written.
 */
#include "LoggerSettings.h"

#include "FileRead.h"

#include <QMap>
#include <QStringList>

#include <cerrno>

namespace loggersettings {

namespace {

// A comment starts at ; or # at the start of a line or after a space, so that a device path
// holding one of them ("/dev/serial/by-id/usb-…#1") stays whole.
QString WithoutComment(const QString& line) {
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        // isSpace() accepts a tab too. In "/dev/x#1 ;old" the # follows a 1-free name and stays,
        // while the ; follows a space and ends the line; Line() trims the space left behind.
        if ((c == QLatin1Char(';') || c == QLatin1Char('#')) && (i == 0 || line[i - 1].isSpace()))
            return line.left(i);
    }
    return line;
}

// Plain decimal digits only: toInt() would also take a sign, spaces and other scripts' digits.
bool ParseNumber(const QString& text, int low, int high, int& value) {
    // Four digits hold the largest bound in use, 1440, and keep n at 9999 or less, so the sum
    // below cannot overflow. Leading zeros count: "0060" gives 60, "00060" is refused.
    if (text.isEmpty() || text.size() > 4)
        return false;
    int n = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        n = n * 10 + (c.unicode() - '0');
    }
    if (n < low || n > high)
        return false;
    // Written on success only; after a refusal the caller's number is what it was.
    value = n;
    return true;
}

QString Quoted(const QString& text) {
    return QStringLiteral("«%1»").arg(text);
}

class TParser {
public:
    explicit TParser(const QString& fileName) : fileName_(fileName) {}

    bool Run(const QByteArray& text, TLoggerSettings& out, QString* error) {
        QByteArray body = text;
        // A byte order mark left by an editor on Windows is no part of the first line.
        if (body.startsWith("\xEF\xBB\xBF"))
            body.remove(0, 3);
        // The CR of a CR LF end stays on its line until Line() trims it. What follows the last LF
        // is a line too, so a missing final line end loses nothing.
        const QList<QByteArray> lines = body.split('\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString problem = Line(static_cast<int>(i) + 1, QString::fromUtf8(lines[i]));
            if (!problem.isEmpty())
                return Fail(error, AtLine(static_cast<int>(i) + 1, problem));
        }
        // Has to wait for the end of the text, as sections may come in any order: [line] may
        // follow the devices.
        if (const QString problem = Missing(); !problem.isEmpty())
            return Fail(error, problem);
        out = settings_;
        // values() of a QMap goes by ascending key, which gives the promised order by number.
        out.Devices = devices_.values();
        return true;
    }

private:
    // What is wrong with one line, or empty when it is taken.
    QString Line(int number, const QString& raw) {
        // The comment goes first, then the spaces: "port =   ; none yet" becomes "port =", whose
        // value is empty.
        const QString line = WithoutComment(raw).trimmed();
        if (line.isEmpty())
            return {};
        if (line.startsWith(QLatin1Char('[')))
            return Section(number, line);
        // The first = divides, so a value may hold others. A line without = and a line starting
        // with = both end up with an empty key.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString key = eq < 0 ? QString() : line.left(eq).trimmed().toLower();
        if (section_.isEmpty()) {
            if (key.isEmpty())
                return QStringLiteral("текст вне раздела: %1").arg(Quoted(line));
            return QStringLiteral("параметр %1 стоит вне раздела; он должен идти после [line] "
                                  "или [device N]")
                .arg(Quoted(key));
        }
        if (key.isEmpty())
            return QStringLiteral("ожидается «параметр = значение»: %1").arg(Quoted(line));
        const QString value = line.mid(eq + 1).trimmed();
        // A device_ of -1 can only mean [line] here, since the case of no section has returned
        // above.
        QString problem = device_ < 0 ? PortKey(key, value) : DeviceKey(key, value);
        if (!problem.isEmpty())
            return problem;
        // With the section in the name, "period" may stand once in each device. The handler has
        // run by now, so a repeat with a bad value is reported for the value, and a good one has
        // replaced the setting; the parse then fails and settings_ is not handed out.
        const QString where = section_ + QLatin1Char('/') + key;
        if (const auto seen = keyLines_.constFind(where); seen != keyLines_.cend())
            return QStringLiteral("параметр %1 уже задан в строке %2").arg(Quoted(key)).arg(*seen);
        keyLines_.insert(where, number);
        return {};
    }

    QString Section(int number, const QString& line) {
        if (!line.endsWith(QLatin1Char(']')))
            return QStringLiteral("ожидается имя раздела в квадратных скобках: %1")
                .arg(Quoted(line));
        // The line has both its brackets by now, so size() - 2 is not negative. "[ Device   7 ]"
        // gives "device" and "7"; "[]" gives no words and ends as an unknown section.
        const QStringList words = line.mid(1, line.size() - 2)
                                      .simplified()
                                      .toLower()
                                      .split(QLatin1Char(' '), Qt::SkipEmptyParts);
        int device = -1;
        if (words.size() == 1 && words[0] == QLatin1String("line")) {
            device = -1;
        } else if (!words.isEmpty() && words[0] == QLatin1String("device")) {
            if (words.size() != 2)
                return QStringLiteral("раздел прибора пишется [device N], где N — номер от 0 "
                                      "до %1: %2")
                    .arg(kMaxDeviceNumber)
                    .arg(Quoted(line));
            if (!ParseNumber(words[1], 0, kMaxDeviceNumber, device))
                return QStringLiteral("номер прибора должен быть целым числом от 0 до %1: %2")
                    .arg(kMaxDeviceNumber)
                    .arg(Quoted(words[1]));
        } else {
            return QStringLiteral("неизвестный раздел %1: бывают только [line] и [device N]")
                .arg(Quoted(line));
        }
        // Built from the number, not from the text typed, so [device 03] and [device 3] meet as
        // "device 3" and the second is refused.
        const QString name =
            device < 0 ? QStringLiteral("line") : QStringLiteral("device %1").arg(device);
        if (const auto seen = sectionLines_.constFind(name); seen != sectionLines_.cend())
            return QStringLiteral("раздел [%1] уже был в строке %2").arg(name).arg(*seen);
        sectionLines_.insert(name, number);
        section_ = name;
        device_ = device;
        // Entered at the header, so that a section without keys exists as well. Period 0 lies
        // below kMinPeriodMinutes and stands for "not given", which Missing() looks for.
        if (device >= 0)
            devices_.insert(device, TDeviceSettings{device, 0, true, number});
        return {};
    }

    QString PortKey(const QString& key, const QString& value) {
        if (key != QLatin1String("port"))
            return Unknown(key);
        if (value.isEmpty())
            return QStringLiteral("не задан порт: нужен путь к устройству, например /dev/ttyUSB0");
        // Only the leading slash is checked; whether the device exists is not asked here.
        if (!value.startsWith(QLatin1Char('/')))
            return QStringLiteral("порт задаётся полным путём к устройству, например "
                                  "/dev/ttyUSB0: %1")
                .arg(Quoted(value));
        settings_.Port = value;
        return {};
    }

    QString DeviceKey(const QString& key, const QString& value) {
        // operator[] would create a missing entry, but Section() inserted this one when it set
        // device_.
        TDeviceSettings& device = devices_[device_];
        if (key == QLatin1String("period")) {
            if (!ParseNumber(value, kMinPeriodMinutes, kMaxPeriodMinutes, device.PeriodMinutes))
                return QStringLiteral("период должен быть целым числом минут от %1 до %2: %3")
                    .arg(kMinPeriodMinutes)
                    .arg(kMaxPeriodMinutes)
                    .arg(Quoted(value));
        } else if (key == QLatin1String("poll")) {
            // Compared in lower case, while the message quotes the value as typed.
            const QString word = value.toLower();
            if (word != QLatin1String("yes") && word != QLatin1String("no"))
                return QStringLiteral("опрос (poll) задаётся словом yes или no: %1")
                    .arg(Quoted(value));
            device.Poll = word == QLatin1String("yes");
        } else {
            return Unknown(key);
        }
        return {};
    }

    QString Unknown(const QString& key) const {
        // One arg() call with both texts fills the marks in a single pass, so a "%2" inside the
        // key is not taken for a mark.
        return QStringLiteral("неизвестный параметр %1 в разделе [%2]").arg(Quoted(key), section_);
    }

    // What the whole file lacks, with the line of the section it concerns when there is one.
    QString Missing() const {
        const auto line = sectionLines_.constFind(QStringLiteral("line"));
        if (line == sectionLines_.cend())
            return QStringLiteral("%1: нет раздела [line] с портом (port)").arg(fileName_);
        if (settings_.Port.isEmpty())
            return AtLine(*line, QStringLiteral("в разделе [line] не задан порт (port)"));
        if (devices_.isEmpty())
            return QStringLiteral("%1: не задан ни один прибор: нужен хотя бы один раздел "
                                  "[device N]")
                .arg(fileName_);
        // Goes by number, not by place: of two devices without a period the lower number is named.
        // The line told is the header's, as there is no key line to point at.
        for (const TDeviceSettings& device : devices_) {
            const QString name = QStringLiteral("device %1").arg(device.Number);
            if (device.PeriodMinutes == 0)
                return AtLine(
                    sectionLines_.value(name),
                    QStringLiteral("в разделе [%1] не задан период опроса (period)").arg(name));
        }
        return {};
    }

    QString AtLine(int number, const QString& problem) const {
        return QStringLiteral("%1, строка %2: %3").arg(fileName_).arg(number).arg(problem);
    }

    static bool Fail(QString* error, const QString& message) {
        // error may be null; the caller then learns only that it failed.
        if (error)
            *error = message;
        return false;
    }

    const QString fileName_;
    TLoggerSettings settings_;
    QMap<int, TDeviceSettings> devices_; // by number: the order of the result
    QMap<QString, int> sectionLines_;    // "line", "device 3" → where it stands
    QMap<QString, int> keyLines_;        // "device 3/period" → where it was set
    QString section_;                    // empty before the first section
    int device_ = -1;                    // the number of the current [device N]; -1 in [line]
};

} // namespace

bool Parse(const QByteArray& text, const QString& fileName, TLoggerSettings& out, QString* error) {
    return TParser(fileName).Run(text, out, error);
}

bool Read(const QString& fileName, TLoggerSettings& out, QString* error) {
    QByteArray text;
    QString reason;
    int err = 0;
    if (!fileio::ReadRegularFile(fileName, kMaxFileBytes, &text, &reason, &err)) {
        // A missing file gets a message of its own, told apart by the errno value and not by the
        // text of the reason.
        if (error)
            *error =
                err == ENOENT
                    ? QStringLiteral("%1: файла нет (%2)").arg(fileName, reason)
                    : QStringLiteral("%1: не удаётся прочитать файл: %2").arg(fileName, reason);
        return false;
    }
    return Parse(text, fileName, out, error);
}

} // namespace loggersettings
