/*
 * Turns a session into ini text and back, and refuses a damaged text as a whole instead of filling
 * gaps with defaults. Save hands the bytes of Format to fileio::SaveFile; Load reads the file
 * under a size limit and passes the bytes to ParseSession, whose reason for a refusal ends up in
 * the user's warning. Format and ParseSession have to change together: a key that one writes and
 * the other does not know makes the saved file unreadable at the next start. No state is kept
 * between calls.
 */
#include "SessionFile.h"

#include "FileRead.h"
#include "FileSave.h"

#include <QDir>

#include <cerrno>

namespace session {

namespace {

// Numbers run from 0 to kDevices - 1, both in a [deviceN] header and in the window's device key.
constexpr int kDevices = 15;
// 35791 * 60000 = 2147460000 still fits below 2147483647; one minute more gives 2147520000, which
// does not.
constexpr int kMaxPeriod = 35791; // minutes a 32-bit millisecond period holds
// Far beyond what Format writes for every device; a larger file is not a session.
constexpr qint64 kMaxFileBytes = 64 * 1024;

// The spelling must stay exactly what BoolOf accepts.
QString Bool(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Both bounds are included. Empty text, trailing letters and numbers too large for an int fail in
// toInt and give null, the same as a value out of range.
std::optional<int> IntIn(const QString& text, int low, int high) {
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && value >= low && value <= high ? std::optional<int>(value) : std::nullopt;
}

// Callers test whether there is a value, not the value itself, so "false" counts as a good answer.
// The match is case-sensitive: "True" is refused.
std::optional<bool> BoolOf(const QString& text) {
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return std::nullopt;
}

} // namespace

QString FileName(const QString& filesFolder) {
    return QDir(filesFolder).filePath(QStringLiteral("hartpanel-session.ini"));
}

// Values are written unchecked, so a session must already keep to the ranges ParseSession accepts.
// An empty Geometry writes no x, y, width or height, which reads back as an empty one.
QByteArray Format(const TSession& s) {
    QString text = QStringLiteral("[window]\n");
    if (!s.Geometry.isEmpty())
        text += QStringLiteral("x=%1\ny=%2\nwidth=%3\nheight=%4\n")
                    .arg(s.Geometry.x())
                    .arg(s.Geometry.y())
                    .arg(s.Geometry.width())
                    .arg(s.Geometry.height());
    text += QStringLiteral("maximized=%1\ndevice=%2\npage=%3\nview=%4\n")
                .arg(Bool(s.Maximized))
                .arg(s.Device)
                .arg(s.Page)
                .arg(s.View);
    // The map goes by ascending device number, so equal sessions give equal bytes.
    for (const auto& [number, device] : s.Devices)
        text += QStringLiteral("\n[device%1]\nperiod=%2\npolling=%3\n")
                    .arg(number)
                    .arg(device.PeriodMinutes)
                    .arg(Bool(device.Polling));
    return text.toUtf8();
}

// One pass over the lines that stops at the first fault; completeness is judged when a device
// section closes and at the end. `problem` must not be null and is left alone on success.
std::optional<TSession> ParseSession(const QByteArray& bytes, QString* problem) {
    // Format ends every line, the last one too, and writes the window's four keys and both
    // keys of each device: a file without them was cut short (a full disk, a power cut) and
    // would bring back less than was saved.
    if (bytes.trimmed().isEmpty()) {
        *problem = QStringLiteral("файл пуст");
        return std::nullopt;
    }
    // A cut inside a value can leave a valid one: "period=35" shortened to "period=3" would pass
    // every later check, and only the missing line end gives it away.
    if (!bytes.endsWith('\n')) {
        *problem = QStringLiteral("файл оборван: последняя строка не закончена");
        return std::nullopt;
    }
    TSession s;
    int windowKeys = 0; // maximized, device, page, view: Format always writes all four
    // -1 while no device section is open. The bits of deviceKeys are 1 for period and 2 for
    // polling, so 3 means both, and a key given twice cannot stand in for the other.
    int deviceNumber = -1;
    int deviceKeys = 0;
    const auto deviceIncomplete = [&] { return deviceNumber >= 0 && deviceKeys != 3; };
    int x = 0, y = 0, width = 0, height = 0;
    int geometryKeys = 0;
    QString section;
    // Points into s.Devices, whose nodes stay in place when later sections add more. Null means
    // that the keys of [window] apply.
    TDeviceState* device = nullptr;
    // fromUtf8 puts U+FFFD in place of invalid bytes, which is how broken text is noticed. A zero
    // byte is valid UTF-8 and needs its own test.
    const QString text = QString::fromUtf8(bytes);
    if (text.contains(QChar::ReplacementCharacter) || bytes.contains('\0')) {
        *problem = QStringLiteral("файл не текстовый");
        return std::nullopt;
    }
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        // Trimming also drops a '\r', so a file saved with Windows line ends still reads.
        const QString line = lines[i].trimmed();
        const auto bad = [&](const QString& why) {
            *problem = QStringLiteral("строка %1: %2").arg(i + 1).arg(why);
            return std::nullopt;
        };
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith('#'))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // A device section is checked when the next header closes it, so the line reported is
            // that header's; the message names the section for this reason.
            if (deviceIncomplete())
                return bad(QStringLiteral("в разделе [device%1] нет period или polling")
                               .arg(deviceNumber));
            section = line.mid(1, line.size() - 2);
            device = nullptr;
            deviceNumber = -1;
            if (section.startsWith(QLatin1String("device"))) {
                // "device14" passes; "device15" and a bare "device" do not. Duplicates are found
                // by number, so [device03] after [device3] is refused too.
                const auto number = IntIn(section.mid(6), 0, kDevices - 1);
                if (!number || s.Devices.count(*number))
                    return bad(QStringLiteral("неверный раздел [%1]").arg(section));
                device = &s.Devices[*number];
                deviceNumber = *number;
                deviceKeys = 0;
            } else if (section != QLatin1String("window")) {
                return bad(QStringLiteral("неизвестный раздел [%1]").arg(section));
            }
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Refuses a line without '=' (-1), one with nothing before it (0), and a key that comes
        // before the first section.
        if (eq <= 0 || section.isEmpty())
            return bad(QStringLiteral("не параметр"));
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        std::optional<int> number;
        std::optional<bool> flag;
        bool known = true;
        // A known key with a bad value fails its condition and falls through to the last else, so
        // "polling=yes" is refused just like an unknown key.
        if (device) {
            if (key == QLatin1String("period") && (number = IntIn(value, 0, kMaxPeriod))) {
                device->PeriodMinutes = *number;
                deviceKeys |= 1;
            } else if (key == QLatin1String("polling") && (flag = BoolOf(value))) {
                device->Polling = *flag;
                deviceKeys |= 2;
            } else {
                known = false;
            }
        } else if (key == QLatin1String("maximized") && (flag = BoolOf(value))) {
            s.Maximized = *flag;
            windowKeys |= 1;
        } else if (key == QLatin1String("device") && (number = IntIn(value, 0, kDevices - 1))) {
            s.Device = *number;
            windowKeys |= 2;
        } else if (key == QLatin1String("page") && (number = IntIn(value, 0, 3))) {
            // The bounds of page and view are part of the file's format: a new page needs its
            // limit raised here, or a session saved on it is refused whole.
            s.Page = *number;
            windowKeys |= 4;
        } else if (key == QLatin1String("view") && (number = IntIn(value, 0, 2))) {
            s.View = *number;
            windowKeys |= 8;
        } else if ((key == QLatin1String("x") || key == QLatin1String("y")) &&
                   (number = IntIn(value, -100000, 100000))) {
            (key == QLatin1String("x") ? x : y) = *number;
            ++geometryKeys;
        } else if ((key == QLatin1String("width") || key == QLatin1String("height")) &&
                   (number = IntIn(value, 1, 100000))) {
            (key == QLatin1String("width") ? width : height) = *number;
            ++geometryKeys;
        } else {
            known = false;
        }
        if (!known)
            return bad(QStringLiteral("неверный параметр %1").arg(line));
    }
    // The last section has no header after it to trigger the check inside the loop.
    if (deviceIncomplete()) {
        *problem = QStringLiteral("в разделе [device%1] нет period или polling").arg(deviceNumber);
        return std::nullopt;
    }
    // 1 + 2 + 4 + 8; a window section without view, for example, stops at 7.
    if (windowKeys != 15) {
        *problem = QStringLiteral("в разделе [window] нет maximized, device, page или view");
        return std::nullopt;
    }
    // No geometry lines at all is a valid session, and s.Geometry then stays empty.
    if (geometryKeys == 4)
        s.Geometry = QRect(x, y, width, height);
    else if (geometryKeys != 0) {
        *problem = QStringLiteral("положение окна задано не полностью");
        return std::nullopt;
    }
    return s;
}

std::optional<TSession> Load(const QString& fileName, QString* warning) {
    // Read without blocking and only as a regular file: a FIFO or device named so must not
    // stop the start.
    QByteArray bytes;
    QString problem;
    int err = 0;
    std::optional<TSession> s;
    if (!fileio::ReadRegularFile(fileName, kMaxFileBytes, &bytes, &problem, &err)) {
        // No file is the normal first start, so `warning` is left untouched. Other read errors go
        // on to the warning below, with `problem` filled by the read instead of the parser.
        if (err == ENOENT)
            return std::nullopt;
    } else {
        s = ParseSession(bytes, &problem);
    }
    if (!s && warning)
        *warning = QStringLiteral("Файл сеанса %1 повреждён и не учтён (%2); программа начинает "
                                  "без сохранённого сеанса.")
                       .arg(fileName, problem);
    return s;
}

// `error` may be null; the reason is collected in a local string first, so SaveFile gets a valid
// pointer either way.
bool Save(const QString& fileName, const TSession& session, QString* error) {
    QString reason;
    if (!fileio::SaveFile(fileName, Format(session), &reason)) {
        if (error)
            *error = QStringLiteral("Не удалось записать файл сеанса %1: %2").arg(fileName, reason);
        return false;
    }
    return true;
}

} // namespace session
