/*
 * Turns the text of mqtt.ini into checked settings, or into one message saying what is wrong.
 * LoadSettings reads the file and passes its text to ParseSettings, which walks it line by line
 * and hands each key to TSettingsReader; the reader writes accepted values straight into the
 * settings being built. Rules that span several keys, or that need other files, wait for
 * CheckTogether after the last line, since sections and keys may come in any order. The first
 * problem ends the work, and settings reach the result only when every check has passed.
 */
#include "MqttSettings.h"

#include "FileRead.h"
#include "SysError.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QSysInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace mqtt {

namespace {

// A topic level the program fills in: no separators, no wildcards.
bool IsTopicLevel(const QString& text) {
    // The null character is refused as well, because MQTT does not allow it inside a topic.
    return !text.isEmpty() && !text.contains(QLatin1Char('/')) &&
           !text.contains(QLatin1Char('+')) && !text.contains(QLatin1Char('#')) &&
           !text.contains(QChar(0));
}

// The prefix may have several levels ("plant1/lab"), none of them empty.
bool IsPrefix(const QString& text) {
    if (text.isEmpty())
        return false;
    // Splitting keeps empty parts, so "/lab", "lab/" and "plant1//lab" each yield an empty level
    // and are refused.
    for (const QString& level : text.split(QLatin1Char('/')))
        if (!IsTopicLevel(level))
            return false;
    return true;
}

// Both bounds are inclusive, and `value` is written only on success. The whole text must be a
// number: "30s" or one too large for 64 bits clears `ok`.
bool ParseInteger(const QString& text, qint64 low, qint64 high, qint64& value) {
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (!ok || v < low || v > high)
        return false;
    value = v;
    return true;
}

// With the folder "/data/panel", "ca.crt" becomes "/data/panel/ca.crt", while "/etc/ca.crt" stays
// as it is.
QString Resolve(const QString& folder, const QString& path) {
    return QDir::isAbsolutePath(path) ? path : QDir(folder).filePath(path);
}

// Takes off one pair of quotes, with no escape sequences. The caller trims before this call, so
// quotes are the way to keep spaces at the ends of a value. The size check keeps a single quote
// character from counting as both the opening and the closing one.
QString Unquoted(const QString& value) {
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        return value.mid(1, value.size() - 2);
    return value;
}

// Bounds of the files named in the settings: far beyond any real one, and a file that keeps
// growing is not read for ever.
constexpr qint64 kMaxSettingsBytes = 1 << 20;
constexpr qint64 kMaxPasswordBytes = 64 << 10;

// A certificate or key must be a regular file the program can open: checked without blocking,
// so that a FIFO named here stops neither the start nor the connection's thread later.
QString ReadableProblem(const QString& path) {
    QString reason;
    const int fd = fileio::OpenRegularFile(path, &reason);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    return QStringLiteral("не удаётся прочитать файл %1: %2").arg(path, reason);
}

// What is wrong with one `key = value` of a section, or empty when it is taken.
class TSettingsReader {
public:
    // Holds a reference to the caller's settings and fills them in place, so they must outlive the
    // reader.
    TSettingsReader(TSettings& settings) : s_(settings) {}

    // Expects the section and key already in lower case and the value trimmed and unquoted. A key
    // given twice is not an error: the later value replaces the earlier one.
    QString Take(const QString& section, const QString& key, const QString& value) {
        if (section == QLatin1String("broker"))
            return Broker(key, value);
        if (section == QLatin1String("tls"))
            return Tls(key, value);
        if (section == QLatin1String("publish"))
            return Publish(key, value);
        // ParseSettings refuses other section names before it gets here; a section added there
        // needs its own branch above.
        return Unknown(section, key);
    }

    // Tells an explicit port from the default, so that "port = 1883" together with TLS is kept
    // rather than changed to 8883.
    bool PortSet = false;
    // Remembered apart from HasPassword, because a password written in mqtt.ini puts the
    // owner-only rule on mqtt.ini itself.
    bool PasswordInline = false;
    // Kept as written; CheckTogether resolves it against the folder and reads the file.
    QString PasswordFile;

private:
    QString Broker(const QString& key, const QString& value) {
        qint64 n = 0;
        if (key == QLatin1String("host")) {
            if (value.isEmpty())
                return QStringLiteral("не задан адрес брокера");
            s_.Host = value;
        } else if (key == QLatin1String("port")) {
            if (!ParseInteger(value, 1, 65535, n))
                return QStringLiteral("неверный номер порта «%1»: нужно число от 1 до 65535")
                    .arg(value);
            s_.Port = static_cast<int>(n);
            PortSet = true;
        } else if (key == QLatin1String("client_id")) {
            // The client id forms one level of the status topic, so it must obey the rule for a
            // level; a prefix, in contrast, may contain slashes.
            if (!IsTopicLevel(value))
                return QStringLiteral("неверный идентификатор клиента «%1»: он не может быть "
                                      "пустым и содержать символы / + #")
                    .arg(value);
            s_.ClientId = value;
        } else if (key == QLatin1String("keepalive")) {
            if (!ParseInteger(value, 5, 3600, n))
                return QStringLiteral("неверный интервал keepalive «%1»: нужно число секунд "
                                      "от 5 до 3600")
                    .arg(value);
            s_.KeepAlive = static_cast<int>(n);
        } else if (key == QLatin1String("user")) {
            s_.User = value;
        } else if (key == QLatin1String("password")) {
            s_.Password = value.toUtf8();
            // An empty password still counts as given, which is why a flag is kept instead of
            // testing the bytes for emptiness.
            s_.HasPassword = true;
            PasswordInline = true;
        } else if (key == QLatin1String("password_file")) {
            if (value.isEmpty())
                return QStringLiteral("не задан файл пароля");
            PasswordFile = value;
        } else {
            return Unknown(QStringLiteral("broker"), key);
        }
        return {};
    }

    QString Tls(const QString& key, const QString& value) {
        // The three keys share one check and differ only in the field they fill, so the key
        // selects a pointer to that field; null means an unknown key.
        QString* target = key == QLatin1String("ca_file")     ? &s_.CaFile
                          : key == QLatin1String("cert_file") ? &s_.CertFile
                          : key == QLatin1String("key_file")  ? &s_.KeyFile
                                                              : nullptr;
        if (!target)
            return Unknown(QStringLiteral("tls"), key);
        if (value.isEmpty())
            return QStringLiteral("не задан файл в параметре %1").arg(key);
        *target = Resolve(s_.Folder, value);
        return {};
    }

    QString Publish(const QString& key, const QString& value) {
        if (key == QLatin1String("prefix")) {
            if (!IsPrefix(value))
                return QStringLiteral("неверный префикс тем «%1»: уровни через /, без пустых "
                                      "уровней и символов + #")
                    .arg(value);
            s_.Prefix = value;
        } else if (key == QLatin1String("outbox_limit")) {
            qint64 n = 0;
            if (!ParseInteger(value, 1, 10000000, n))
                return QStringLiteral("неверный предел очереди «%1»: нужно число записей от 1 "
                                      "до 10000000")
                    .arg(value);
            s_.OutboxLimit = n;
        } else {
            return Unknown(QStringLiteral("publish"), key);
        }
        return {};
    }

    static QString Unknown(const QString& section, const QString& key) {
        return QStringLiteral("неизвестный параметр «%1» в разделе [%2]").arg(key, section);
    }

    TSettings& s_;
};

// The checks that concern several settings or other files; empty when all is well.
QString CheckTogether(TSettings& s, const TSettingsReader& reader, const QString& filePath) {
    // Comes before any file is touched: with both given, neither would have a clear claim to be
    // the password.
    if (reader.PasswordInline && !reader.PasswordFile.isEmpty())
        return QStringLiteral("заданы и password, и password_file: оставьте одно");
    if (!reader.PasswordFile.isEmpty()) {
        const QString path = Resolve(s.Folder, reader.PasswordFile);
        // The access rights are checked before the content is read, so a password file open to
        // other users is refused without being used.
        if (QString problem = SecretFileProblem(path); !problem.isEmpty())
            return problem;
        QByteArray password;
        QString reason;
        if (!fileio::ReadRegularFile(path, kMaxPasswordBytes, &password, &reason))
            return QStringLiteral("не удаётся прочитать файл пароля %1: %2").arg(path, reason);
        // The first line is the password; its line end does not belong to it.
        if (const qsizetype end = password.indexOf('\n'); end >= 0)
            password.truncate(end);
        // A file ending in CR LF leaves the CR after the cut above: "abc\r\n" becomes "abc\r" and
        // then "abc". Other spaces stay part of the password.
        if (password.endsWith('\r'))
            password.chop(1);
        s.Password = password;
        s.HasPassword = true;
    } else if (reader.PasswordInline) {
        // Only in this case must mqtt.ini be closed to other readers; without a password in it,
        // its access rights are not checked.
        if (QString problem = SecretFileProblem(filePath); !problem.isEmpty())
            return problem + QStringLiteral(" (в нём записан пароль)");
    }
    if (s.HasPassword && s.User.isEmpty())
        return QStringLiteral("пароль задан без имени пользователя (user)");
    // True when exactly one of the two is set; both or neither passes.
    if (s.CertFile.isEmpty() != s.KeyFile.isEmpty())
        return QStringLiteral("для сертификата клиента нужны оба параметра: cert_file и "
                              "key_file");
    // TLS is switched on by ca_file alone, so a client certificate without it would be accepted
    // here and then have no effect.
    if (!s.CertFile.isEmpty() && s.CaFile.isEmpty())
        return QStringLiteral("сертификат клиента задан без ca_file");
    for (const QString& path : {s.CaFile, s.CertFile})
        if (!path.isEmpty())
            if (QString problem = ReadableProblem(path); !problem.isEmpty())
                return problem;
    if (!s.KeyFile.isEmpty()) {
        // The private key gets the access check in addition to the readability check that the two
        // certificates get above.
        if (QString problem = SecretFileProblem(s.KeyFile); !problem.isEmpty())
            return problem;
        if (QString problem = ReadableProblem(s.KeyFile); !problem.isEmpty())
            return problem;
    }
    // Decided last because [tls] may stand before or after [broker], and the port line may be
    // missing altogether.
    if (!reader.PortSet && s.Tls())
        s.Port = 8883;
    return {};
}

} // namespace

// Replaces separators, wildcards and white space with underscores: "lab 1/a" gives
// "lab_1_a-hartpanel". An empty host name gives plain "hartpanel", without a leading hyphen.
QString DefaultClientId(const QString& hostName) {
    QString host = hostName;
    for (QChar& c : host)
        if (c == QLatin1Char('/') || c == QLatin1Char('+') || c == QLatin1Char('#') || c.isSpace())
            c = QLatin1Char('_');
    return host.isEmpty() ? QStringLiteral("hartpanel") : host + QStringLiteral("-hartpanel");
}

// Uses stat, which follows symbolic links, so the rights of the target file count and not those of
// the link.
QString SecretFileProblem(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("не удаётся открыть файл %1: %2")
            .arg(path, syserror::Describe(errno));
    // Tests the read bits of the group and of others: 0600 passes, 0640 and 0604 are refused. The
    // message prints the mode in octal padded to four digits, as chmod takes it.
    if ((st.st_mode & (S_IRGRP | S_IROTH)) != 0)
        return QStringLiteral("файл %1 могут читать другие пользователи (права %2); оставьте "
                              "доступ только владельцу: chmod 600 %1")
            .arg(path)
            .arg(QString::number(st.st_mode & 07777, 8).rightJustified(4, QLatin1Char('0')));
    return {};
}

TSettingsResult ParseSettings(const QByteArray& text, const QString& folder,
                              const QString& filePath, const QString& hostName) {
    TSettingsResult result;
    // Set at the start so that every early return below already carries the right kind; only the
    // end of the function changes it to Valid.
    result.Kind = TSettingsResult::Invalid;
    TSettings s;
    // Must be set before the first key is taken, since relative TLS paths are resolved against it
    // as they are read.
    s.Folder = folder;
    TSettingsReader reader(s);
    QString section;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Trimming also removes the CR of a file with Windows line ends.
        const QString line = QString::fromUtf8(lines[i]).trimmed();
        auto fail = [&](const QString& what) {
            result.Error = QStringLiteral("%1, строка %2: %3").arg(filePath).arg(i + 1).arg(what);
            return result;
        };
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) ||
            line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']')))
                return fail(QStringLiteral("ожидается имя раздела в квадратных скобках"));
            section = line.mid(1, line.size() - 2).trimmed().toLower();
            if (section != QLatin1String("broker") && section != QLatin1String("tls") &&
                section != QLatin1String("publish"))
                return fail(QStringLiteral("неизвестный раздел [%1]").arg(section));
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Covers both a line without "=" (-1) and one with nothing before it (0). Only the first
        // "=" separates, so a value may contain more of them.
        if (eq <= 0)
            return fail(QStringLiteral("ожидается «параметр = значение»"));
        const QString key = line.left(eq).trimmed().toLower();
        if (section.isEmpty())
            return fail(QStringLiteral("параметр «%1» стоит вне раздела").arg(key));
        if (QString problem = reader.Take(section, key, Unquoted(line.mid(eq + 1).trimmed()));
            !problem.isEmpty())
            return fail(problem);
    }
    if (QString problem = CheckTogether(s, reader, filePath); !problem.isEmpty()) {
        result.Error = QStringLiteral("%1: %2").arg(filePath, problem);
        return result;
    }
    // Filled in only now, so a client_id from the file takes precedence over the host name.
    if (s.ClientId.isEmpty())
        s.ClientId = DefaultClientId(hostName);
    result.Kind = TSettingsResult::Valid;
    result.Settings = s;
    return result;
}

TSettingsResult LoadSettings(const QString& folder) {
    const QString path = QDir(folder).filePath(QString::fromLatin1(kSettingsFileName));
    TSettingsResult result;
    // Without blocking and only a regular file: a FIFO named mqtt.ini must not stop the start.
    QByteArray text;
    QString reason;
    int err = 0;
    if (!fileio::ReadRegularFile(path, kMaxSettingsBytes, &text, &reason, &err)) {
        // A missing file means publishing is not wanted, and the result keeps its initial Absent.
        // Any other failure is reported, so an unreadable file does not pass for a missing one.
        if (err == ENOENT)
            return result;
        result.Kind = TSettingsResult::Invalid;
        result.Error = QStringLiteral("не удаётся прочитать %1: %2").arg(path, reason);
        return result;
    }
    return ParseSettings(text, folder, path, QSysInfo::machineHostName());
}

} // namespace mqtt
