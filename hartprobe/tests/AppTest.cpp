// The options file, the console output and log, the word split and the read-execute loop.
#include "ConsoleCommands.h"
#include "IniFile.h"
#include "Protocol.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <functional>

using namespace probetest;

namespace {

// A file that cannot be opened reads as empty, so a missing file and an empty one look alike here.
// Tests that care about the difference ask QFile::exists as well.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE needs a function returning void, and on failure it leaves this helper but not the
// calling test. The bytes are on disk when the call returns, because f closes as it goes out of
// scope.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

TEST(IniFile, EveryCallGoesToTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Options.ini"));
    const TIniFile ini(path);
    // Reading from a file that does not exist yields no value rather than an error, and must not
    // create the file.
    EXPECT_FALSE(ini.Read(QStringLiteral("common"), QStringLiteral("PortNum")));
    EXPECT_FALSE(QFile::exists(path));

    ini.Write(QStringLiteral("common"), QStringLiteral("PortNum"), QStringLiteral("3"));
    EXPECT_EQ(ReadAll(path), QByteArray("[common]\nPortNum=3\n"));
    // A second object sees it, and a change made behind the object's back is read.
    EXPECT_EQ(TIniFile(path).Read(QStringLiteral("COMMON"), QStringLiteral("portnum")),
              QStringLiteral("3"));
    WriteAll(path,
             "; settings\r\n[other]\r\nPortNum=9\r\n[Common]\r\nPortNum = 4 \r\nLogFile=\r\n");
    // The 4 shows three rules at once: the 9 under [other] is passed over although it comes first,
    // [Common] matches "common" regardless of case, and the blanks around the value are cut off.
    EXPECT_EQ(ini.Read(QStringLiteral("common"), QStringLiteral("PortNum")), QStringLiteral("4"));
    // A key with nothing after "=" gives an empty value, which differs from the missing ShortFrame
    // below, where there is no value at all.
    EXPECT_EQ(ini.Read(QStringLiteral("common"), QStringLiteral("LogFile")), QString());
    EXPECT_FALSE(ini.Read(QStringLiteral("common"), QStringLiteral("ShortFrame")));

    // Replacing keeps the other lines and sections, the key's spelling and the blanks around
    // "=", and the CR LF line ends; a new key joins its section with the same line end.
    ini.Write(QStringLiteral("common"), QStringLiteral("PortNum"), QStringLiteral("5"));
    ini.Write(QStringLiteral("common"), QStringLiteral("ShortFrame"), QStringLiteral("True"));
    EXPECT_EQ(ReadAll(path), QByteArray("; settings\r\n[other]\r\nPortNum=9\r\n[Common]\r\n"
                                        "PortNum = 5\r\nLogFile=\r\nShortFrame=True\r\n"));
}

// A file written by a Windows tool: Windows-1251 text (a comment, a section of another
// program, a log file name with Cyrillic letters) and CR LF line ends. Changing one key
// changes the bytes of its value only.
TEST(IniFile, Windows1251FileWithCrLfKeepsEveryOtherByte) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Options.ini"));
    // "; Настройки ЛМ-3", "[Прочее]", "Имя=Тест", "LogFile=C:\Логи\обмен.log"
    const QByteArray before = "; \xcd\xe0\xf1\xf2\xf0\xee\xe9\xea\xe8 \xcb\xcc-3\r\n"
                              "[common]\r\n"
                              "PortNum=1\r\n"
                              "LogFile=C:\\\xcb\xee\xe3\xe8\\\xee\xe1\xec\xe5\xed.log\r\n"
                              "\r\n"
                              "[\xcf\xf0\xee\xf7\xe5\xe5]\r\n"
                              "\xc8\xec\xff=\xd2\xe5\xf1\xf2\r\n";
    // The Cyrillic bytes do not form valid UTF-8, and that is what makes the file count as
    // Windows-1251.
    WriteAll(path, before);
    const TIniFile ini(path);
    EXPECT_EQ(ini.Read(QStringLiteral("common"), QStringLiteral("LogFile")),
              QStringLiteral("C:\\Логи\\обмен.log"));
    // Section and key names ignore case for Cyrillic letters too, so they have to be compared as
    // decoded text, not as raw bytes.
    EXPECT_EQ(ini.Read(QStringLiteral("прочее"), QStringLiteral("имя")), QStringLiteral("Тест"));

    ini.Write(QStringLiteral("common"), QStringLiteral("PortNum"), QStringLiteral("3"));
    QByteArray expected = before;
    // The expected bytes are made from the original by swapping one digit, so a change to any
    // other byte, such as a re-encoded comment or a lost CR, fails the comparison.
    expected.replace("PortNum=1\r\n", "PortNum=3\r\n");
    EXPECT_EQ(ReadAll(path), expected);

    // A Cyrillic value goes in the file's own encoding; one it cannot hold is refused and the
    // file stays as it was.
    ini.Write(QStringLiteral("common"), QStringLiteral("LogFile"), QStringLiteral("журнал.log"));
    expected.replace("LogFile=C:\\\xcb\xee\xe3\xe8\\\xee\xe1\xec\xe5\xed.log\r\n",
                     "LogFile=\xe6\xf3\xf0\xed\xe0\xeb.log\r\n");
    EXPECT_EQ(ReadAll(path), expected);
    EXPECT_THROW(
        ini.Write(QStringLiteral("common"), QStringLiteral("LogFile"), QStringLiteral("日志.log")),
        EProbeError);
    EXPECT_EQ(ReadAll(path), expected);
}

// Each row gives the whole file before and after one Write to [common]. For example, "  portnum =
// 1  " with the value 7 becomes "  portnum =  7": the key's spelling and the blanks before the
// value stay, those after it go. A section that has to be added to a file with content is set off
// by an empty line, while in a file that starts with nothing it comes first.
TEST(IniFile, ChangesTouchOnlyTheKeysLine) {
    const struct {
        const char* name;
        // Raw bytes, since the encoding is part of what is tested. The value "лог" is stored as D0
        // BB D0 BE D0 B3 in a UTF-8 file but as EB EE E3 in a Windows-1251 one.
        QByteArray before;
        const char* key;
        const char* value;
        QByteArray after;
    } cases[] = {
        {"byte order mark kept", "\xef\xbb\xbf[common]\nPortNum=1\n", "PortNum", "2",
         "\xef\xbb\xbf[common]\nPortNum=2\n"},
        {"blanks around the key kept", "[common]\n  portnum =  1  \n", "PortNum", "7",
         "[common]\n  portnum =  7\n"},
        {"new key after the section's last line, with its line end",
         "[common]\r\nPortNum=1\r\n\r\n[other]\r\nLogFile=x\r\n", "LogFile", "a.log",
         "[common]\r\nPortNum=1\r\nLogFile=a.log\r\n\r\n[other]\r\nLogFile=x\r\n"},
        {"new section after a last line without line end", "; only a comment", "PortNum", "1",
         "; only a comment\n\n[common]\nPortNum=1\n"},
        {"empty file", "", "PortNum", "1", "[common]\nPortNum=1\n"},
        {"UTF-8 file gets a UTF-8 value", "; настройки\n[common]\n", "LogFile", "лог",
         "; \xd0\xbd\xd0\xb0\xd1\x81\xd1\x82\xd1\x80\xd0\xbe\xd0\xb9\xd0\xba\xd0\xb8\n[common]\n"
         "LogFile=\xd0\xbb\xd0\xbe\xd0\xb3\n"},
        {"a UTF-8 sequence cut off at the end makes a Windows-1251 file", "; \xd0", "LogFile",
         "лог", "; \xd0\n\n[common]\nLogFile=\xeb\xee\xe3\n"},
        {"comment line that names the key is not the key", "[common]\n;PortNum=9\n", "PortNum", "4",
         "[common]\n;PortNum=9\nPortNum=4\n"},
        {"same value: no byte changes", "[common]\r\nPortNum = 4\r\n", "PortNum", "4",
         "[common]\r\nPortNum = 4\r\n"},
    };
    for (const auto& c : cases) {
        // A new folder for each row keeps the file of one case from being the starting point of
        // the next.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Options.ini"));
        // With empty bytes nothing is written, so that row starts from a missing Options.ini and
        // Write has to create it.
        if (!c.before.isEmpty())
            WriteAll(path, c.before);
        const TIniFile ini(path);
        ini.Write(QStringLiteral("common"), QString::fromUtf8(c.key), QString::fromUtf8(c.value));
        EXPECT_EQ(ReadAll(path), c.after) << c.name;
        // Reading the value back checks that Read picks the same encoding and the same line as
        // Write did, which the byte comparison alone does not show.
        EXPECT_EQ(ini.Read(QStringLiteral("common"), QString::fromUtf8(c.key)),
                  QString::fromUtf8(c.value))
            << c.name;
    }
}

// Stored as it stands, the value would break into two lines, and the second would read as a
// PortNum key of its own. The refusal has to come before the file is touched.
TEST(IniFile, ValueWithALineBreakIsRefused) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Options.ini"));
    WriteAll(path, "[common]\nLogFile=a\n");
    const TIniFile ini(path);
    EXPECT_THROW(ini.Write(QStringLiteral("common"), QStringLiteral("LogFile"),
                           QStringLiteral("b\nPortNum=9")),
                 EProbeError);
    EXPECT_EQ(ReadAll(path), QByteArray("[common]\nLogFile=a\n"));
}

TEST(IniFile, FailedWriteLeavesNothingBehind) {
    const TIniFile ini(QStringLiteral("/nonexistent-folder/Options.ini"));
    EXPECT_THROW(
        ini.Write(QStringLiteral("common"), QStringLiteral("PortNum"), QStringLiteral("1")),
        EProbeError);
}

TEST(Application, OptionsWithDefaults) {
    TestApp t;
    TApplication& app = *t.app;
    // The last two rows repeat keys in another case: the defaults are found without regard to
    // case, just as keys in the file are.
    const struct {
        const char* key;
        const char* value;
    } defaults[] = {{"PortNum", "1"}, {"PreamblesCount", "6"}, {"ShortFrame", "False"},
                    {"LogFile", ""},  {"DefAddress", ""},      {"DefShortAddress", ""},
                    {"portnum", "1"}, {"SHORTFRAME", "False"}};
    for (const auto& d : defaults)
        EXPECT_EQ(app.ReadOption(QString::fromLatin1(d.key)), QString::fromLatin1(d.value))
            << d.key;
    // Defaults are supplied on reading and not saved, so the file appears with the first
    // WriteOption and then holds that one key.
    EXPECT_FALSE(QFile::exists(t.OptionsPath()));
    app.WriteOption(QStringLiteral("PreamblesCount"), QStringLiteral("10"));
    EXPECT_EQ(app.ReadOption(QStringLiteral("PreamblesCount")), QStringLiteral("10"));
    EXPECT_EQ(ReadAll(t.OptionsPath()), QByteArray("[common]\nPreamblesCount=10\n"));
}

TEST(Application, LogFileInWindows1251) {
    TestApp t;
    TApplication& app = *t.app;
    const QString log = t.dir.filePath(QStringLiteral("traffic.log"));
    WriteAll(log, "old contents");
    // Choosing a log empties an existing file at once and stores its name in the options.
    app.SetLogFile(log);
    EXPECT_EQ(ReadAll(log), QByteArray()); // emptied
    EXPECT_EQ(app.ReadOption(QStringLiteral("LogFile")), log);

    // The first flag ends the line and the second sends the text to the log as well. The three
    // calls cover a logged line, a line for the console alone, and a logged prompt without a line
    // end.
    app.Print(QStringLiteral("Статус: Нет ошибок"), true, true);
    app.Print(QStringLiteral("не в лог"), true, false);
    app.Print(QStringLiteral(">"), false, true);
    // "Статус: Нет ошибок" in Windows-1251, then the unterminated prompt.
    EXPECT_EQ(ReadAll(log).toHex(' ').toUpper(),
              QByteArray("D1 F2 E0 F2 F3 F1 3A 20 CD E5 F2 20 EE F8 E8 E1 EE EA 0A 3E"));
    EXPECT_EQ(t.out.Text(), QStringLiteral("Статус: Нет ошибок\nне в лог\n>"));

    // An empty name switches logging off; the old log file is left with its contents.
    app.SetLogFile(QString());
    app.Print(QStringLiteral("после"), true, true);
    // Still 20 bytes: 18 for the status text at one byte a character, one for the line feed and
    // one for ">". The line printed after the log was switched off added nothing.
    EXPECT_EQ(ReadAll(log).size(), 20);
    // The key stays with an empty value instead of being removed.
    EXPECT_EQ(ReadAll(t.OptionsPath()), QByteArray("[common]\nLogFile=\n"));

    EXPECT_THROW(app.SetLogFile(QStringLiteral("/nonexistent-folder/x.log")), EProbeError);
    EXPECT_EQ(app.LogFile(), QString());
}

// A log whose name the options file cannot store (a Windows-1251 file, a name with Chinese
// letters) is refused as a whole: the log in use stays, and no file is left behind.
TEST(Application, LogFileTheOptionsCannotNameIsNotTaken) {
    TestApp t;
    TApplication& app = *t.app;
    // The comment's bytes are not valid UTF-8, so the options file is taken as Windows-1251. It
    // can then hold the Cyrillic log name below, but not the Chinese one.
    WriteAll(t.OptionsPath(),
             "; \xed\xe0\xf1\xf2\xf0\xee\xe9\xea\xe8\r\n[common]\r\n"); // "; настройки"
    const QString first = t.dir.filePath(QStringLiteral("журнал.log"));
    app.SetLogFile(first);
    EXPECT_EQ(app.ReadOption(QStringLiteral("LogFile")), first);

    const QString unnamable = t.dir.filePath(QStringLiteral("日志.log"));
    EXPECT_THROW(app.SetLogFile(unnamable), EProbeError);
    // The name in memory and the stored name are checked separately, because a switch that failed
    // halfway could leave them different.
    EXPECT_EQ(app.LogFile(), first);
    EXPECT_EQ(app.ReadOption(QStringLiteral("LogFile")), first);
    EXPECT_FALSE(QFile::exists(unnamable));
    // Logging a line after the refusal shows that the first log is still being written to, not
    // merely still named.
    app.Print(QStringLiteral("ok"), true, true);
    EXPECT_EQ(ReadAll(first), QByteArray("ok\n"));
}

TEST(Application, LogFileNameReadAtStart) {
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("start.log"));
    {
        // The inner block closes the file, and so flushes it, before the application below reads
        // its options.
        QFile f(dir.filePath(QStringLiteral("Options.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("[common]\nLogFile=" + log + "\n").toUtf8());
    }
    // Built directly instead of through TestApp, because the options file must exist before the
    // constructor runs. Output is thrown away, and the test reads nothing from the input.
    TApplication app(
        dir.filePath(QStringLiteral("Options.ini")), [](const QByteArray&) {},
        std::make_unique<TStreamInput>(stdin));
    EXPECT_EQ(app.LogFile(), log);
    // Unlike SetLogFile, which empties the file straight away, a name taken from the options
    // leaves the disk alone until there is something to log.
    EXPECT_FALSE(QFile::exists(log)); // not created before a line is logged
    // ShowError writes to the log as well, with the word "Ошибка" before the message. The log is
    // in Windows-1251 even though the options file here is UTF-8.
    app.ShowError(EProbeError(hart::TErrorKind::Input, QStringLiteral("x")));
    EXPECT_EQ(ReadAll(log), QByteArray("\xCE\xF8\xE8\xE1\xEA\xE0: x\n"));
}

// Words are parted by blanks alone, so a tab stays inside its word. A quote of either kind, even
// in mid-word, protects blanks up to its partner and remains in the result. Text after the closing
// quote still belongs to the word, as in 'b c'd, and an unclosed quote runs to the end of the
// line.
TEST(Application, SplitWords) {
    const struct {
        const char* line;
        std::vector<const char*> words;
    } cases[] = {
        {"s 3 5 2", {"s", "3", "5", "2"}},
        {"  p   5 ", {"p", "5"}},
        {"s\t3", {"s\t3"}},
        {"f \"my log.txt\" x", {"f", "\"my log.txt\"", "x"}},
        {"a 'b c'd e", {"a", "'b c'd", "e"}},
        {"x\"y z\"", {"x\"y z\""}},
        {"open 'not closed", {"open", "'not closed"}},
        {"   ", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        std::vector<QString> expected;
        for (const char* w : c.words)
            expected.push_back(QString::fromUtf8(w));
        EXPECT_EQ(TApplication::SplitWords(QString::fromUtf8(c.line)), expected) << c.line;
    }
}

// The argument is found by position: skip as many characters as the word has plus one, counted
// from the start of the line, then trim the rest. Leading blanks are counted too, so "  p 5" with
// "p" loses its first two characters and gives "p 5", and "  cf s" with "cf" loses three and gives
// "f s". In "n3" nothing is left after two characters, so the argument is empty.
TEST(Application, ActionArgument) {
    const struct {
        const char* line;
        const char* word;
        const char* arg;
    } cases[] = {
        {"p 5", "p", "5"},
        {"p  5 ", "p", "5"},
        {"p", "p", ""},
        {"  p 5", "p", "p 5"},
        {"f  log.txt\t", "f", "log.txt"},
        {"cf S", "cf", "S"},
        {"n3", "n", ""},
        {" cf l", "cf", "l"},
        {"  cf s", "cf", "f s"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ActionArgument(QString::fromUtf8(c.line), QString::fromUtf8(c.word)),
                  QString::fromUtf8(c.arg))
            << c.line;
}

// The program's command table over an exchange on a scripted port and an empty protocol.
struct TestConsole {
    QCoreApplication& qt = QtApp(); // the exchange thread's event loop needs it
    PortScript script;
    TProtocol protocol;
    TDataManager exchange;
    // Members are built in the order they are declared, so script exists before the factory that
    // uses it, and exchange, destroyed first, ends while the others are still alive. Building a
    // TestConsole also installs the command table, so it has to come before Run.
    explicit TestConsole(TestApp& t) : exchange(*t.app, FakeFactory(script)) {
        t.app->SetCommands(ConsoleCommands(*t.app, exchange, protocol));
    }
};

// The loop with the real commands that need no exchange.
TEST(Application, ReadExecuteLoop) {
    // Capital L and Q show that command words ignore case. The empty line is skipped silently, but
    // a line of three blanks is an unknown command, and so are "s\t3", which is one word, and
    // "r2". The final "l" comes after Q and must produce no output.
    TestApp t("?\nL\n\nx\ns\t3\n   \ncf x\ncf\nr2\nQ\nl\n");
    TestConsole console(t);
    // Start prints the greeting and Run does not, which is why the test of the end of input below
    // sees no greeting.
    t.app->Start();
    t.app->Run();
    const QString expected = QStringLiteral(
        "Демонстрационно-тестовая программа для протокола HART. Версия 1.3. "
        "(c) Разработчики проекта ЛМ-3 HART, 2026\n"
        "Введите символ '?' - для получения справки\n"
        ">? - Справка\n"
        "l - Список команд\n"
        "s <номер команды> [<кол-во повторов> <период, с>] - Отправка команды\n"
        "n <номер COM-порта> - Установка порта\n"
        "p <кол-во преамбул> - Установка количества преамбул в запросе\n"
        "f <имя файла> - Назначить лог-файл\n"
        "cf <формат команды: l - длинная, s - короткая> - Установка формата команды\n"
        "r - Повторить последнюю команду\n"
        "q - Выход\n"
        ">Команды протокола:\n"
        ">" // the empty line: nothing
        ">Ошибка: Команда не опознана\n"
        ">Ошибка: Команда не опознана\n"
        ">Ошибка: Команда не опознана\n"
        ">Ошибка: Параметры не верны\n"
        ">Ошибка: Параметры не верны\n"
        ">Ошибка: Команда не опознана\n"
        ">");
    // Ten prompts for ten lines read: the last ">" belongs to Q, which prints nothing.
    EXPECT_EQ(t.out.Text(), expected);
    EXPECT_TRUE(t.app->Quitting());
}

// The input has no line end after "?", yet the command is still carried out. At the next prompt
// the input is over, so the loop finishes the line and counts as quitting, whereas after Q no line
// end follows the prompt.
TEST(Application, EndOfInputEndsTheLoop) {
    TestApp t("?");
    TestConsole console(t);
    t.app->Run(); // returns: the input ends after the first command
    EXPECT_TRUE(t.out.Text().endsWith(QStringLiteral("q - Выход\n>\n")));
}

// Each failure of the console tester tells what failed, so that a caller catching the one error
// base can tell the operator's typing from a file or a settings value.
TEST(Application, FailuresCarryTheKindOfWhatFailed) {
    TestApp t("x\n");
    // The rows share one application and its options file, so their order matters. The last one
    // stores a ShortFrame value that makes building a TDataManager fail, and the row before it
    // needs to build one through TestConsole.
    const struct {
        const char* name;
        std::function<void()> fail;
        hart::TErrorKind kind;
    } cases[] = {
        {"unknown command word", [&] { t.app->ReadCommand(); }, hart::TErrorKind::Input},
        {"log file in a missing folder",
         [&] { t.app->SetLogFile(QStringLiteral("/nonexistent-folder/x.log")); },
         hart::TErrorKind::File},
        {"options file in a missing folder",
         [] {
             TIniFile(QStringLiteral("/nonexistent-folder/Options.ini"))
                 .Write(QStringLiteral("common"), QStringLiteral("PortNum"), QStringLiteral("1"));
         },
         hart::TErrorKind::File},
        {"option value with a line break",
         [&] { t.app->WriteOption(QStringLiteral("LogFile"), QStringLiteral("a\nb")); },
         hart::TErrorKind::Conversion},
        {"typed parameters",
         [&] {
             TestConsole console(t);
             // The command is run straight from the table, because the read-execute loop would
             // print the error instead of letting it out. Were there no "p" in the table, nothing
             // would be raised and the case would fail below.
             for (const TConsoleCommand& command : t.app->Commands())
                 if (command.Word == QLatin1String("p"))
                     command.Execute(QStringLiteral("p -1"));
         },
         hart::TErrorKind::Input},
        {"unusable option value at start",
         [&] {
             // WriteOption takes the unusable word without complaint; the error comes when
             // TDataManager reads the option as it is built.
             t.app->WriteOption(QStringLiteral("ShortFrame"), QStringLiteral("Maybe"));
             PortScript script;
             TDataManager manager(*t.app, FakeFactory(script));
         },
         hart::TErrorKind::Settings},
    };
    for (const auto& c : cases) {
        try {
            c.fail();
            // Reached when the action returns normally, so a failure that goes unreported cannot
            // pass for a success.
            ADD_FAILURE() << c.name << ": nothing raised";
        } catch (const hart::TError& e) {
            EXPECT_EQ(e.Kind(), c.kind) << c.name << ": " << e.what();
        }
    }
}

} // namespace
