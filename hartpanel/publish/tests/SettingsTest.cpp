// mqtt.ini: its keys and defaults, and every refusal with a message that names the file, the
// line and the problem; secret files readable by other users are refused.
#include "FileTestSupport.h"
#include "MqttSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using mqtt::ParseSettings;
using mqtt::TSettingsResult;

// Turns mqtt.ini texts into settings or refusals and checks both the verdict and the wording. A
// test puts the files it needs into a temporary folder of its own and then takes one of two ways:
// LoadSettings reads mqtt.ini from that folder, while Parse hands a text straight to
// ParseSettings, so that mqtt.ini need not exist and its path only appears in messages. Files
// named by the settings are read from disk either way, so they must be written before the call.
// Their access modes are part of the input, which is why the writing helper takes one.
class MqttSettings : public testing::Test {
protected:
    QString Path(const QString& name) const { return QDir(dir.path()).filePath(name); }

    // The mode is set by chmod after closing, so the umask of the user running the tests cannot
    // change it. The checks are EXPECT because gtest's ASSERT macros return without a value and
    // cannot be used in a function that returns one.
    QString Write(const QString& name, const QByteArray& bytes, mode_t mode = 0600) const {
        const QString path = Path(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        return path;
    }

    // The fixed host name \"lab1\" makes the default client id predictable: \"lab1-hartpanel\" on
    // whatever machine the tests run.
    TSettingsResult Parse(const QByteArray& text) const {
        return ParseSettings(text, dir.path(), Path("mqtt.ini"), QStringLiteral("lab1"));
    }

    QTemporaryDir dir;
};

// No file is a result of its own, apart from Invalid: the caller can tell publishing that was not
// asked for from a mistake in the settings.
TEST_F(MqttSettings, AbsentFileMeansOff) {
    EXPECT_EQ(mqtt::LoadSettings(dir.path()).Kind, TSettingsResult::Absent);
}

// An empty file is Valid, unlike an absent one, so its mere presence yields a complete set of
// settings.
TEST_F(MqttSettings, EmptyFileGivesTheDefaults) {
    Write("mqtt.ini", "");
    const TSettingsResult r = mqtt::LoadSettings(dir.path());
    ASSERT_EQ(r.Kind, TSettingsResult::Valid) << r.Error.toStdString();
    const mqtt::TSettings& s = r.Settings;
    EXPECT_EQ(s.Host, "localhost");
    EXPECT_EQ(s.Port, 1883);
    EXPECT_FALSE(s.ClientId.isEmpty());
    // LoadSettings takes no host name from the test, so the front of the id depends on the machine
    // and only its end can be checked.
    EXPECT_TRUE(s.ClientId.endsWith("hartpanel"));
    EXPECT_EQ(s.Prefix, "lm3");
    EXPECT_EQ(s.KeepAlive, 30);
    EXPECT_EQ(s.OutboxLimit, 100000);
    EXPECT_FALSE(s.Tls());
    EXPECT_TRUE(s.User.isEmpty());
    EXPECT_FALSE(s.HasPassword);
    EXPECT_EQ(s.Folder, dir.path());
}

// The text mixes forms that must all be accepted: CRLF and LF line ends, comments with ; and #, a
// section name in another case, a quoted value with a space, and = with or without spaces around
// it.
TEST_F(MqttSettings, EveryKeyIsRead) {
    Write("ca.crt", "ca");
    Write("client.crt", "cert");
    Write("client.key", "key");
    // Only the first line is the password, without its CR LF. The characters ; # = are there to
    // show that the ini's comment and separator rules do not apply to this file: the expected
    // value is \"s3cret;#=\".
    Write("mqtt.pass", "s3cret;#=\r\nsecond line\n");
    const TSettingsResult r = Parse("; broker of the plant\r\n"
                                    "[Broker]\r\n"
                                    "host = 192.168.1.20\r\n"
                                    "# standard port\n"
                                    "client_id = \"lab 1\"\n"
                                    "keepalive=60\n"
                                    "user = lm3\n"
                                    "password_file = mqtt.pass\n"
                                    "[tls]\n"
                                    "ca_file = ca.crt\n"
                                    "cert_file = client.crt\n"
                                    "key_file = " +
                                    Path("client.key").toUtf8() +
                                    "\n"
                                    "[publish]\n"
                                    "prefix = plant1/lab\n"
                                    "outbox_limit = 5000\n");
    ASSERT_EQ(r.Kind, TSettingsResult::Valid) << r.Error.toStdString();
    const mqtt::TSettings& s = r.Settings;
    EXPECT_EQ(s.Host, "192.168.1.20");
    EXPECT_EQ(s.Port, 8883); // TLS without a port: the TLS port
    EXPECT_EQ(s.ClientId, "lab 1");
    EXPECT_EQ(s.KeepAlive, 60);
    EXPECT_EQ(s.User, "lm3");
    EXPECT_TRUE(s.HasPassword);
    EXPECT_EQ(s.Password, "s3cret;#=");
    // A relative name is resolved against the settings folder, not the working directory; key_file
    // was given as an absolute path and must come back unchanged.
    EXPECT_EQ(s.CaFile, Path("ca.crt"));
    EXPECT_EQ(s.CertFile, Path("client.crt"));
    EXPECT_EQ(s.KeyFile, Path("client.key"));
    EXPECT_EQ(s.Prefix, "plant1/lab");
    EXPECT_EQ(s.OutboxLimit, 5000);
    // The topic is prefix, client id and \"status\" joined by slashes. The prefix may itself have
    // several levels, here \"plant1/lab\", while the client id \"lab 1\" fills exactly one.
    EXPECT_EQ(s.StatusTopic(), "plant1/lab/lab 1/status");
}

// Port 1884 is neither the plain default 1883 nor the TLS default 8883, so the check fails if
// either default overrides the written value.
TEST_F(MqttSettings, ExplicitPortStaysWithTls) {
    Write("ca.crt", "ca");
    const TSettingsResult r = Parse("[broker]\nport = 1884\n[tls]\nca_file = ca.crt\n");
    ASSERT_EQ(r.Kind, TSettingsResult::Valid) << r.Error.toStdString();
    EXPECT_EQ(r.Settings.Port, 1884);
    EXPECT_EQ(r.Settings.ClientId, "lab1-hartpanel");
}

TEST_F(MqttSettings, RefusalsNameTheLineAndTheProblem) {
    // A readable file lets the certificate cases get past the file checks, so that the missing
    // partner or the missing ca_file is what gets refused.
    Write("present.crt", "x");
    struct TCase {
        QByteArray Text;
        QString Expected;
    };
    const TCase cases[] = {
        {"[broker]\nhots = x\n", "строка 2: неизвестный параметр «hots» в разделе [broker]"},
        {"[tls]\nca = x\n", "строка 2: неизвестный параметр «ca» в разделе [tls]"},
        {"[brokr]\n", "строка 1: неизвестный раздел [brokr]"},
        {"host = x\n", "строка 1: параметр «host» стоит вне раздела"},
        {"[broker\n", "строка 1: ожидается имя раздела в квадратных скобках"},
        {"[broker]\n\njust text\n", "строка 3: ожидается «параметр = значение»"},
        {"[broker]\nhost =\n", "строка 2: не задан адрес брокера"},
        {"[broker]\nport = 0\n", "неверный номер порта «0»"},
        {"[broker]\nport = 65536\n", "неверный номер порта «65536»"},
        {"[broker]\nport = 18x3\n", "неверный номер порта «18x3»"},
        {"[broker]\nclient_id = lab/1\n", "неверный идентификатор клиента «lab/1»"},
        {"[broker]\nclient_id = #\n", "неверный идентификатор клиента «#»"},
        {"[broker]\nkeepalive = 2\n", "неверный интервал keepalive «2»"},
        {"[publish]\nprefix = lm3/+\n", "неверный префикс тем «lm3/+»"},
        {"[publish]\nprefix = /lm3\n", "неверный префикс тем «/lm3»"},
        {"[publish]\nprefix = lm3//a\n", "неверный префикс тем «lm3//a»"},
        {"[publish]\noutbox_limit = 0\n", "неверный предел очереди «0»"},
        {"[publish]\noutbox_limit = many\n", "неверный предел очереди «many»"},
        {"[tls]\nca_file =\n", "не задан файл в параметре ca_file"},
        {"[broker]\nuser = a\npassword = x\npassword_file = p\n",
         "заданы и password, и password_file"},
        {"[broker]\nuser = a\npassword_file = missing.pass\n", "не удаётся открыть файл"},
        {"[tls]\nca_file = present.crt\ncert_file = present.crt\n",
         "нужны оба параметра: cert_file и key_file"},
        {"[tls]\ncert_file = present.crt\nkey_file = present.crt\n",
         "сертификат клиента задан без ca_file"},
        {"[tls]\nca_file = nowhere.crt\n", "не удаётся прочитать файл " + Path("nowhere.crt")},
    };
    for (const TCase& c : cases) {
        const TSettingsResult r = Parse(c.Text);
        EXPECT_EQ(r.Kind, TSettingsResult::Invalid) << c.Text.toStdString();
        // Each message has to begin with the full path of the ini, even when the problem lies in a
        // file that the ini names.
        EXPECT_TRUE(r.Error.startsWith(Path("mqtt.ini")))
            << c.Text.toStdString() << " -> " << r.Error.toStdString();
        EXPECT_TRUE(r.Error.contains(c.Expected))
            << c.Text.toStdString() << " -> " << r.Error.toStdString();
    }
}

// A FIFO (or another file that is not a regular one) named as mqtt.ini, the password file or a
// certificate is refused at once with the reason; nothing waits for a writer.
TEST_F(MqttSettings, FilesThatAreNotRegularAreRefusedWithoutBlocking) {
    // Proper files for the other TLS parameters, the key with a private mode, leave the pipe as
    // the only thing to refuse in each case.
    Write("ca.crt", "ca");
    Write("client.crt", "cert");
    Write("client.key", "key", 0600);
    const QString fifo = Path("pipe");
    // Opening a FIFO for reading normally blocks until somebody opens it for writing, and nobody
    // does here, so a loader that simply opened the file would hang at start-up.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Name only labels the trace of a failing case. The last case names \".\", which resolves to
    // the settings folder itself; its expected text stops before the reason.
    const struct {
        const char* Name;
        QByteArray Text;
        QString Expected;
    } cases[] = {
        {"password_file", "[broker]\nuser = lm3\npassword_file = pipe\n",
         "не удаётся прочитать файл пароля " + fifo + ": это не обычный файл, а канал (FIFO)"},
        {"ca_file", "[tls]\nca_file = pipe\n",
         "не удаётся прочитать файл " + fifo + ": это не обычный файл, а канал (FIFO)"},
        {"cert_file", "[tls]\nca_file = ca.crt\ncert_file = pipe\nkey_file = client.key\n",
         "не удаётся прочитать файл " + fifo + ": это не обычный файл, а канал (FIFO)"},
        {"key_file", "[tls]\nca_file = ca.crt\ncert_file = client.crt\nkey_file = pipe\n",
         "не удаётся прочитать файл " + fifo + ": это не обычный файл, а канал (FIFO)"},
        {"password_file is a folder", "[broker]\nuser = lm3\npassword_file = .\n",
         "не удаётся прочитать файл пароля"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Write("mqtt.ini", c.Text, 0600);
        const TSettingsResult r =
            filetest::WithoutBlocking(fifo, [&] { return mqtt::LoadSettings(dir.path()); });
        EXPECT_EQ(r.Kind, TSettingsResult::Invalid);
        EXPECT_TRUE(r.Error.contains(c.Expected)) << r.Error.toStdString();
    }

    // mqtt.ini itself a FIFO: refused with its name, not waited on.
    ASSERT_TRUE(QFile::remove(Path("mqtt.ini")));
    // mkfifo fails when the name is already taken, so the regular mqtt.ini left by the loop had to
    // be removed first.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("mqtt.ini")).constData(), 0600), 0);
    const TSettingsResult r =
        filetest::WithoutBlocking(Path("mqtt.ini"), [&] { return mqtt::LoadSettings(dir.path()); });
    EXPECT_EQ(r.Kind, TSettingsResult::Invalid);
    // The whole message is compared here: there is no line to name, since nothing could be read
    // from the file.
    EXPECT_EQ(r.Error,
              "не удаётся прочитать " + Path("mqtt.ini") + ": это не обычный файл, а канал (FIFO)");
}

// One read bit for the group (0640) or for others (0604) is enough for a refusal, while 0400 shows
// that the owner needs no write permission.
TEST_F(MqttSettings, PasswordFileReadableByOthersIsRefused) {
    struct TCase {
        mode_t Mode;
        bool Accepted;
    };
    for (const TCase c : {TCase{0600, true}, TCase{0400, true}, TCase{0640, false},
                          TCase{0644, false}, TCase{0604, false}}) {
        const QString path = Write("mqtt.pass", "pw\n", c.Mode);
        // Parse takes the ini as text, so the mode of the password file is the only one that can
        // decide the result.
        const TSettingsResult r = Parse("[broker]\nuser = lm3\npassword_file = mqtt.pass\n");
        // Builds the mode as the message prints it, in octal with four digits: 0640 gives \"640\",
        // padded to \"0640\".
        const QString mode = QString::number(c.Mode, 8).rightJustified(4, QLatin1Char('0'));
        if (c.Accepted) {
            EXPECT_EQ(r.Kind, TSettingsResult::Valid) << mode.toStdString();
            EXPECT_EQ(r.Settings.Password, "pw");
        } else {
            EXPECT_EQ(r.Kind, TSettingsResult::Invalid) << mode.toStdString();
            EXPECT_TRUE(r.Error.contains(QStringLiteral("файл %1 могут читать другие пользователи "
                                                        "(права %2)")
                                             .arg(path, mode)))
                << r.Error.toStdString();
            // The message also carries the command that cures the problem, with the full path, so
            // it can be copied as it stands.
            EXPECT_TRUE(r.Error.contains("chmod 600 " + path)) << r.Error.toStdString();
        }
    }
}

// Goes through LoadSettings, because the mode of the ini on disk is what matters and Parse never
// looks at such a file.
TEST_F(MqttSettings, PasswordInTheIniNeedsAPrivateIni) {
    const QByteArray text = "[broker]\nuser = lm3\npassword = pw\n";
    Write("mqtt.ini", text, 0644);
    TSettingsResult r = mqtt::LoadSettings(dir.path());
    ASSERT_EQ(r.Kind, TSettingsResult::Invalid);
    EXPECT_TRUE(r.Error.contains("могут читать другие пользователи")) << r.Error.toStdString();
    EXPECT_TRUE(r.Error.contains("(в нём записан пароль)")) << r.Error.toStdString();

    // Same text with only the mode changed, so the different verdict can come from nothing else.
    Write("mqtt.ini", text, 0600);
    r = mqtt::LoadSettings(dir.path());
    ASSERT_EQ(r.Kind, TSettingsResult::Valid) << r.Error.toStdString();
    EXPECT_EQ(r.Settings.Password, "pw");

    // The mode is private this time, which leaves the missing user as the reason for the refusal.
    Write("mqtt.ini", "[broker]\npassword = pw\n", 0600);
    r = mqtt::LoadSettings(dir.path());
    EXPECT_EQ(r.Kind, TSettingsResult::Invalid);
    EXPECT_TRUE(r.Error.contains("пароль задан без имени пользователя")) << r.Error.toStdString();
}

// The CA and client certificates get the helper's default mode 0600, so the key is the only file
// others can read. The second half parses the same text after changing nothing but the key's mode.
TEST_F(MqttSettings, ClientKeyReadableByOthersIsRefused) {
    Write("ca.crt", "ca");
    Write("client.crt", "cert");
    Write("client.key", "key", 0644);
    const QByteArray text = "[tls]\nca_file = ca.crt\ncert_file = client.crt\nkey_file = "
                            "client.key\n";
    TSettingsResult r = Parse(text);
    EXPECT_EQ(r.Kind, TSettingsResult::Invalid);
    EXPECT_TRUE(r.Error.contains("chmod 600 " + Path("client.key"))) << r.Error.toStdString();
    Write("client.key", "key", 0600);
    r = Parse(text);
    EXPECT_EQ(r.Kind, TSettingsResult::Valid) << r.Error.toStdString();
}

// Needs no folder, so it is a plain test without the fixture. An empty host name gives the bare
// \"hartpanel\" with no leading hyphen, and each unsuitable character, the space included, becomes
// one underscore, so the length of the host part is kept.
TEST(MqttClientId, DefaultFromTheHostName) {
    EXPECT_EQ(mqtt::DefaultClientId("lab1"), "lab1-hartpanel");
    EXPECT_EQ(mqtt::DefaultClientId(""), "hartpanel");
    // A topic level cannot hold these.
    EXPECT_EQ(mqtt::DefaultClientId("a/b c#d+e"), "a_b_c_d_e-hartpanel");
}

} // namespace
