// The options file, the console output and log, the word split and the read-execute loop.
#include "Actns.h"
#include "IniFile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace probetest;

namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

TEST(IniFile, EveryCallGoesToTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Options.ini"));
    const TIniFile ini(path);
    EXPECT_FALSE(ini.Read(QStringLiteral("common"), QStringLiteral("PortNum")));
    EXPECT_FALSE(QFile::exists(path));

    ini.Write(QStringLiteral("common"), QStringLiteral("PortNum"), QStringLiteral("3"));
    EXPECT_EQ(ReadAll(path), QByteArray("[common]\nPortNum=3\n"));
    // A second object sees it, and a change made behind the object's back is read.
    EXPECT_EQ(TIniFile(path).Read(QStringLiteral("COMMON"), QStringLiteral("portnum")),
              QStringLiteral("3"));
    WriteAll(path,
             "; settings\r\n[other]\r\nPortNum=9\r\n[Common]\r\nPortNum = 4 \r\nLogFile=\r\n");
    EXPECT_EQ(ini.Read(QStringLiteral("common"), QStringLiteral("PortNum")), QStringLiteral("4"));
    EXPECT_EQ(ini.Read(QStringLiteral("common"), QStringLiteral("LogFile")), QString());
    EXPECT_FALSE(ini.Read(QStringLiteral("common"), QStringLiteral("ShortFrame")));

    // Replacing keeps the other lines and sections; a new key joins its section.
    ini.Write(QStringLiteral("common"), QStringLiteral("PortNum"), QStringLiteral("5"));
    ini.Write(QStringLiteral("common"), QStringLiteral("ShortFrame"), QStringLiteral("True"));
    EXPECT_EQ(ReadAll(path), QByteArray("; settings\n[other]\nPortNum=9\n[Common]\nPortNum=5\n"
                                        "LogFile=\nShortFrame=True\n"));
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
    const struct {
        const char* key;
        const char* value;
    } defaults[] = {{"PortNum", "1"}, {"PreamblesCount", "6"}, {"ShortFrame", "False"},
                    {"LogFile", ""},  {"DefAddress", ""},      {"DefShortAddress", ""},
                    {"portnum", "1"}, {"SHORTFRAME", "False"}};
    for (const auto& d : defaults)
        EXPECT_EQ(app.ReadOption(QString::fromLatin1(d.key)), QString::fromLatin1(d.value))
            << d.key;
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
    app.SetLogFile(log);
    EXPECT_EQ(ReadAll(log), QByteArray()); // emptied
    EXPECT_EQ(app.ReadOption(QStringLiteral("LogFile")), log);

    app.Print(QStringLiteral("Статус: Нет ошибок"), true, true);
    app.Print(QStringLiteral("не в лог"), true, false);
    app.Print(QStringLiteral(">"), false, true);
    // "Статус: Нет ошибок" in Windows-1251, then the unterminated prompt.
    EXPECT_EQ(ReadAll(log).toHex(' ').toUpper(),
              QByteArray("D1 F2 E0 F2 F3 F1 3A 20 CD E5 F2 20 EE F8 E8 E1 EE EA 0A 3E"));
    EXPECT_EQ(t.out.Text(), QStringLiteral("Статус: Нет ошибок\nне в лог\n>"));

    app.SetLogFile(QString());
    app.Print(QStringLiteral("после"), true, true);
    EXPECT_EQ(ReadAll(log).size(), 20);
    EXPECT_EQ(ReadAll(t.OptionsPath()), QByteArray("[common]\nLogFile=\n"));

    EXPECT_THROW(app.SetLogFile(QStringLiteral("/nonexistent-folder/x.log")), EProbeError);
    EXPECT_EQ(app.LogFile(), QString());
}

TEST(Application, LogFileNameReadAtStart) {
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("start.log"));
    {
        QFile f(dir.filePath(QStringLiteral("Options.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("[common]\nLogFile=" + log + "\n").toUtf8());
    }
    TApplication app(
        dir.filePath(QStringLiteral("Options.ini")), [](const QByteArray&) {},
        std::make_unique<TStreamInput>(stdin));
    EXPECT_EQ(app.LogFile(), log);
    EXPECT_FALSE(QFile::exists(log)); // not created before a line is logged
    app.ShowError(EProbeError(QStringLiteral("x")));
    EXPECT_EQ(ReadAll(log), QByteArray("\xCE\xF8\xE8\xE1\xEA\xE0: x\n"));
}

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

// The loop with the real commands that need no exchange.
TEST(Application, ReadExecuteLoop) {
    TestApp t("?\nL\n\nx\ns\t3\n   \ncf x\ncf\nr2\nQ\nl\n");
    RegisterActions(*t.app);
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
    EXPECT_EQ(t.out.Text(), expected);
    EXPECT_TRUE(t.app->Quitting());
}

TEST(Application, EndOfInputEndsTheLoop) {
    TestApp t("?");
    RegisterActions(*t.app);
    t.app->Run(); // returns: the input ends after the first command
    EXPECT_TRUE(t.out.Text().endsWith(QStringLiteral("q - Выход\n>\n")));
}

} // namespace
