// logger.ini: the settings a text gives, and for every kind of mistake the one message that
// names the file, the line and the problem; a file that cannot be read is refused the same way.
#include "LoggerSettings.h"
#include "FileTestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/stat.h>

using loggersettings::TDeviceSettings;
using loggersettings::TLoggerSettings;

namespace {

// Serves as a name in messages only: Parse() opens no file, so nothing has to exist at this path.
const char kFile[] = "/var/lib/lm3-hart/ttyUSB0/logger.ini";

// Keeps the outcome of one call together, so that a test can print the message when Ok is not what
// it expected.
struct TParsed {
    bool Ok = false;
    TLoggerSettings Settings;
    QString Error;
};

TParsed Parse(const char* text) {
    TParsed r;
    // The byte array is built from a C string and so ends at the first zero byte; a case cannot
    // hold one inside its text.
    r.Ok =
        loggersettings::Parse(QByteArray(text), QString::fromLatin1(kFile), r.Settings, &r.Error);
    return r;
}

// Makes a failed comparison readable: "port /dev/ttyS0; device 0 period 1 poll; device 14 period
// 1440 no poll". The Line of a device is left out, as it is in operator==.
std::string Show(const TLoggerSettings& s) {
    std::string text = "port " + s.Port.toStdString();
    for (const TDeviceSettings& d : s.Devices)
        text += "; device " + std::to_string(d.Number) + " period " +
                std::to_string(d.PeriodMinutes) + (d.Poll ? " poll" : " no poll");
    return text;
}

// Texts that must be accepted, with the settings they give. Several pin a rule that is easy to
// lose: device 14 stands before device 0 in the text but after it in the result, "05" and "0060"
// are read as 5 and 60, and the marks in "usb-FTDI_#1;a" stay because neither follows a space.
TEST(LoggerSettings, ReadsPortAndDevices) {
    const struct {
        const char* Name;
        const char* Text;
        // A device is written as number, minutes, poll. Its Line stays 0 here, although the parser
        // fills it in (9 for device 3 of the first case), and the comparison still holds because
        // operator== leaves Line out.
        TLoggerSettings Expected;
    } cases[] = {
        {"the documented example",
         "; comment lines start with ; or #\n"
         "[line]\n"
         "port = /dev/ttyUSB0\n"
         "\n"
         "[device 0]\n"
         "period = 1        ; minutes, 1..1440\n"
         "poll = yes        ; yes / no\n"
         "\n"
         "[device 3]\n"
         "period = 5\n",
         {"/dev/ttyUSB0", {{0, 1, true}, {3, 5, true}}}},
        {"devices by number whatever their order, poll off, the bounds of both numbers",
         "[device 14]\nperiod=1440\npoll=no\n[line]\nport=/dev/ttyS0\n[device 0]\nperiod=1\n",
         {"/dev/ttyS0", {{0, 1, true}, {14, 1440, false}}}},
        {"CR LF line ends, a byte order mark, no final line end",
         "\xEF\xBB\xBF[line]\r\nport = /dev/ttyUSB1\r\n[device 2]\r\nperiod = 10",
         {"/dev/ttyUSB1", {{2, 10, true}}}},
        {"letter case of names and words, spaces in the header, # comments",
         "# hash comment\n[LINE]\nPort = /dev/ttyACM0 # the modem\n[ Device   7 ]\n"
         "PERIOD = 15\nPoll = NO\n",
         {"/dev/ttyACM0", {{7, 15, false}}}},
        {"# and ; inside a path are no comment",
         "[line]\nport = /dev/serial/by-id/usb-FTDI_#1;a\n[device 1]\nperiod = 2\n",
         {"/dev/serial/by-id/usb-FTDI_#1;a", {{1, 2, true}}}},
        {"a leading zero",
         "[line]\nport=/dev/ttyUSB0\n[device 05]\nperiod=0060\n",
         {"/dev/ttyUSB0", {{5, 60, true}}}},
        {"every device off is still a configuration",
         "[line]\nport=/dev/ttyUSB0\n[device 1]\nperiod=3\npoll=no\n",
         {"/dev/ttyUSB0", {{1, 3, false}}}},
    };
    for (const auto& c : cases) {
        // Puts the case's name into the failures reported below, which would otherwise show the
        // same source line for any case.
        SCOPED_TRACE(c.Name);
        const TParsed r = Parse(c.Text);
        // A refused text ends the whole test here, with the parser's message shown; the cases
        // after it are not run.
        ASSERT_TRUE(r.Ok) << r.Error.toStdString();
        // Compared as text first, because this prints both configurations when they differ. The
        // check with operator== after it would only say that they are not equal.
        EXPECT_EQ(Show(r.Settings), Show(c.Expected));
        EXPECT_TRUE(r.Settings == c.Expected);
    }
}

// Texts that must be refused, one mistake each but for the case about the first of two. The
// message is compared whole, so a change of wording in the parser has to be made here as well.
TEST(LoggerSettings, EveryMistakeNamesItsLine) {
    const struct {
        const char* Name;
        const char* Text;
        // Starts with ", строка N: " for a mistake tied to a line and with ": " for something the
        // file lacks as a whole. In the case that is no UTF-8 the two bytes come back as two
        // replacement characters, EF BF BD each.
        const char* Error; // the whole message after the file name
    } cases[] = {
        {"period not a number",
         "[line]\nport = /dev/ttyUSB0\n\n[device 0]\npoll = yes\n\nperiod = abc\n",
         ", строка 7: период должен быть целым числом минут от 1 до 1440: «abc»"},
        {"period zero", "[line]\nport=/dev/ttyUSB0\n[device 0]\nperiod=0\n",
         ", строка 4: период должен быть целым числом минут от 1 до 1440: «0»"},
        {"period beyond a day", "[line]\nport=/dev/ttyUSB0\n[device 0]\nperiod=1441\n",
         ", строка 4: период должен быть целым числом минут от 1 до 1440: «1441»"},
        {"period with a fraction", "[line]\nport=/dev/ttyUSB0\n[device 0]\nperiod=1.5\n",
         ", строка 4: период должен быть целым числом минут от 1 до 1440: «1.5»"},
        {"period with a sign", "[line]\nport=/dev/ttyUSB0\n[device 0]\nperiod=+5\n",
         ", строка 4: период должен быть целым числом минут от 1 до 1440: «+5»"},
        {"period with a unit", "[line]\nport=/dev/ttyUSB0\n[device 0]\nperiod=5 min\n",
         ", строка 4: период должен быть целым числом минут от 1 до 1440: «5 min»"},
        {"period empty", "[line]\nport=/dev/ttyUSB0\n[device 0]\nperiod=\n",
         ", строка 4: период должен быть целым числом минут от 1 до 1440: «»"},
        {"period in Arabic-Indic digits", "[line]\nport=/dev/ttyUSB0\n[device 0]\nperiod=٥\n",
         ", строка 4: период должен быть целым числом минут от 1 до 1440: «٥»"},
        {"poll neither yes nor no", "[line]\nport=/dev/ttyUSB0\n[device 0]\nperiod=1\npoll=да\n",
         ", строка 5: опрос (poll) задаётся словом yes или no: «да»"},
        {"device number beyond 14", "[line]\nport=/dev/ttyUSB0\n[device 15]\nperiod=1\n",
         ", строка 3: номер прибора должен быть целым числом от 0 до 14: «15»"},
        {"device number negative", "[line]\nport=/dev/ttyUSB0\n[device -1]\nperiod=1\n",
         ", строка 3: номер прибора должен быть целым числом от 0 до 14: «-1»"},
        {"device number not a number", "[line]\nport=/dev/ttyUSB0\n[device x]\nperiod=1\n",
         ", строка 3: номер прибора должен быть целым числом от 0 до 14: «x»"},
        {"device without a number", "[line]\nport=/dev/ttyUSB0\n[device]\nperiod=1\n",
         ", строка 3: раздел прибора пишется [device N], где N — номер от 0 до 14: «[device]»"},
        {"device with two numbers", "[line]\nport=/dev/ttyUSB0\n[device 1 2]\nperiod=1\n",
         ", строка 3: раздел прибора пишется [device N], где N — номер от 0 до 14: "
         "«[device 1 2]»"},
        {"unknown section", "[line]\nport=/dev/ttyUSB0\n[devices 1]\nperiod=1\n",
         ", строка 3: неизвестный раздел «[devices 1]»: бывают только [line] и [device N]"},
        {"unclosed section", "[line\nport=/dev/ttyUSB0\n",
         ", строка 1: ожидается имя раздела в квадратных скобках: «[line»"},
        {"unknown key in [line]", "[line]\nport=/dev/ttyUSB0\nbaud=1200\n",
         ", строка 3: неизвестный параметр «baud» в разделе [line]"},
        {"unknown key in a device", "[line]\nport=/dev/ttyUSB0\n[device 2]\nperiod=1\nperoid=2\n",
         ", строка 5: неизвестный параметр «peroid» в разделе [device 2]"},
        {"port of a device section", "[line]\nport=/dev/ttyUSB0\n[device 2]\nport=/dev/ttyS0\n",
         ", строка 4: неизвестный параметр «port» в разделе [device 2]"},
        {"key set twice", "[line]\nport=/dev/ttyUSB0\n[device 0]\nperiod=1\nPeriod=2\n",
         ", строка 5: параметр «period» уже задан в строке 4"},
        {"port set twice", "[line]\nport=/dev/ttyUSB0\nport = /dev/ttyUSB1\n",
         ", строка 3: параметр «port» уже задан в строке 2"},
        {"device section twice",
         "[line]\nport=/dev/ttyUSB0\n[device 3]\nperiod=1\n[device 03]\nperiod=2\n",
         ", строка 5: раздел [device 3] уже был в строке 3"},
        {"line section twice", "[line]\nport=/dev/ttyUSB0\n[device 3]\nperiod=1\n[line]\n",
         ", строка 5: раздел [line] уже был в строке 1"},
        {"key before any section", "; settings\nport=/dev/ttyUSB0\n[line]\n",
         ", строка 2: параметр «port» стоит вне раздела; он должен идти после [line] или "
         "[device N]"},
        {"text before any section", "logger settings\n[line]\n",
         ", строка 1: текст вне раздела: «logger settings»"},
        {"line without =", "[line]\nport /dev/ttyUSB0\n",
         ", строка 2: ожидается «параметр = значение»: «port /dev/ttyUSB0»"},
        {"value without a key", "[line]\n= /dev/ttyUSB0\n",
         ", строка 2: ожидается «параметр = значение»: «= /dev/ttyUSB0»"},
        {"port empty", "[line]\nport =   ; none yet\n[device 0]\nperiod=1\n",
         ", строка 2: не задан порт: нужен путь к устройству, например /dev/ttyUSB0"},
        {"port not a path", "[line]\nport = ttyUSB0\n[device 0]\nperiod=1\n",
         ", строка 2: порт задаётся полным путём к устройству, например /dev/ttyUSB0: "
         "«ttyUSB0»"},
        {"port missing from [line]", "\n[line]\n[device 0]\nperiod=1\n",
         ", строка 2: в разделе [line] не задан порт (port)"},
        {"no [line] at all", "[device 0]\nperiod=1\n", ": нет раздела [line] с портом (port)"},
        {"empty file", "", ": нет раздела [line] с портом (port)"},
        {"no device", "[line]\nport=/dev/ttyUSB0\n",
         ": не задан ни один прибор: нужен хотя бы один раздел [device N]"},
        {"device without a period",
         "[line]\nport=/dev/ttyUSB0\n[device 1]\nperiod=1\n[device 4]\npoll=no\n",
         ", строка 5: в разделе [device 4] не задан период опроса (period)"},
        {"the first mistake is the one told", "[line]\nport=/dev/ttyUSB0\nspeed=1\n[device 20]\n",
         ", строка 3: неизвестный параметр «speed» в разделе [line]"},
        {"text that is no UTF-8 is text",
         "[line]\nport=/dev/ttyUSB0\n[device 0]\nperiod=\xC7\xE0\n",
         ", строка 4: период должен быть целым числом минут от 1 до 1440: "
         "«\xEF\xBF\xBD\xEF\xBF\xBD»"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Never half-configured: what the caller held stays as it was.
        const TLoggerSettings before = {"/dev/previous", {{9, 9, false}}};
        // Starts from a filled structure, so that any write on the way to a failure would show.
        // Neither /dev/previous nor device 9 occurs in a case.
        TLoggerSettings settings = before;
        QString error;
        // EXPECT rather than ASSERT, so that a text wrongly accepted still lets the remaining
        // cases run.
        EXPECT_FALSE(loggersettings::Parse(QByteArray(c.Text), QString::fromLatin1(kFile), settings,
                                           &error));
        // Converting one side to std::string makes the + join texts; two plain character pointers
        // could not be added.
        EXPECT_EQ(error.toStdString(), kFile + std::string(c.Error));
        // Device lines are not compared, so this covers the port and the number, period and poll
        // of the devices.
        EXPECT_TRUE(settings == before) << Show(settings);
    }
}

// Read() on real files: one that is read and five that are refused. The parser's own mistakes are
// covered above, so a single one is enough here to show that its message comes through Read()
// unchanged.
TEST(LoggerSettings, ReadsOnlyARegularFileWithinTheBound) {
    // The folder is removed with what it holds when this object goes, also when an ASSERT leaves
    // the test early.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString good = dir.filePath("logger.ini");
    ASSERT_TRUE(filetest::WriteFile(good, "[line]\nport=/dev/ttyUSB0\n[device 0]\nperiod=1\n"));
    // A folder of its own lets this file bear the same name as the good one; the folder is made
    // before the file is written into it.
    const QString bad = dir.filePath("bad/logger.ini");
    ASSERT_TRUE(QDir(dir.path()).mkpath("bad"));
    ASSERT_TRUE(filetest::WriteFile(bad, "[line]\nport=/dev/ttyUSB0\n[device 0]\nperiod=x\n"));
    // Good settings followed by 65536 semicolons. The run of ; starts a line and would be taken as
    // a comment, so the text itself has no mistake and only its size can be the reason for the
    // refusal. The settings in front are what takes it past kMaxFileBytes.
    const QString large = dir.filePath("large.ini");
    ASSERT_TRUE(filetest::WriteFile(large, "[line]\nport=/dev/ttyUSB0\n[device 0]\nperiod=1\n" +
                                               QByteArray(loggersettings::kMaxFileBytes, ';')));
    // Nobody writes to this FIFO. An ordinary open for reading would wait for a writer to come, so
    // this case shows that Read() refuses it instead of hanging.
    const QString fifo = dir.filePath("fifo.ini");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        const char* Name;
        // Full paths, because the messages repeat the name just as it was given to Read().
        QString File;
        QString Error; // empty when read
    } cases[] = {
        {"good file", good, {}},
        {"a mistake inside", bad,
         bad + ", строка 4: период должен быть целым числом минут от 1 до 1440: «x»"},
        {"missing", dir.filePath("missing.ini"),
         dir.filePath("missing.ini") + ": файла нет (нет такого файла или устройства (ENOENT))"},
        {"folder", dir.path(), dir.path() + ": не удаётся прочитать файл: это папка"},
        {"FIFO", fifo, fifo + ": не удаётся прочитать файл: это не обычный файл, а канал (FIFO)"},
        {"beyond the bound", large, large + ": не удаётся прочитать файл: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // New for each case, so that a device or a message left by the case before cannot be
        // mistaken for a result.
        TLoggerSettings settings;
        QString error;
        // Goes through a helper that knows the FIFO's path: a read that blocks must end as a
        // failed case and not stop the whole run.
        const bool ok = filetest::WithoutBlocking(
            fifo, [&] { return loggersettings::Read(c.File, settings, &error); });
        // An empty Error is the sign for a file that must be read; the same field decides what is
        // compared below.
        EXPECT_EQ(ok, c.Error.isEmpty());
        // An expected text ending in ": " is compared as a beginning only. Just the oversize case
        // is written so, which leaves the wording of its reason open.
        if (c.Error.endsWith(QStringLiteral(": "))) {
            EXPECT_TRUE(error.startsWith(c.Error)) << error.toStdString();
        } else {
            // For the good file both sides are empty, so this also checks that a success leaves
            // the message alone.
            EXPECT_EQ(error.toStdString(), c.Error.toStdString());
        }
        if (ok) {
            // Shows that the settings came out of the file and not merely that true was returned;
            // the details are the business of the tests of Parse().
            EXPECT_EQ(settings.Devices.size(), 1);
        }
    }
}

} // namespace
