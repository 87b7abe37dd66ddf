// hartpanel ends while its archive cannot be written: closed by a termination signal it shows no
// box, reports on standard error and puts the readings aside in the user's data folder; closed
// by the operator it shows the error, and the readings are put aside once the loop has ended.
#include "AppFolders.h"
#include "AppStart.h"
#include "MainForm.h"
#include "MainWindowUi.h"
#include "ScriptedDialogs.h"
#include "SimFixture.h"
#include "TestApp.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTreeWidget>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// Address book: device 0 = "ЛМ-310", serial "0A1B2C", empty comment.
const QByteArray kBook = QByteArray::fromHex("01000000"
                                             "00000000"
                                             "06000000CBCC2D333130"
                                             "06000000304131423243"
                                             "00000000");
// "Дата;Время;pH;ЭДС, мВ;T, °C;Выход, мА;Состояние;Примечание" in Windows-1251.
const QByteArray kHeader = QByteArray::fromHex(
    "C4E0F2E03BC2F0E5ECFF3B70483BDDC4D12C20ECC23B542C20B0433BC2FBF5EEE42C20ECC03BD1EEF1F2EEFFEDE8"
    "E53BCFF0E8ECE5F7E0EDE8E5");

QByteArray ReadAll(const QString& fileName) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Standard error of this process goes to a file while the object lives.
class StderrCapture {
public:
    StderrCapture() {
        file_.open();
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(file_.handle(), STDERR_FILENO);
    }
    ~StderrCapture() { Stop(); }
    QString Stop() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
        return QString::fromUtf8(ReadAll(file_.fileName()));
    }

private:
    QTemporaryFile file_;
    int saved_ = -1;
};

class UnwritableArchiveAtExit : public testing::TestWithParam<bool> {};

TEST_P(UnwritableArchiveAtExit, ReadingsArePutAside) {
    const bool bySignal = GetParam();
    TestApp();
    QLoggingCategory::setFilterRules("hart.*=false");
    TScriptedDialogs dialogs;
    QTemporaryDir folder;
    QTemporaryDir home;
    ASSERT_TRUE(folder.isValid() && home.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    {
        QFile book(folder.filePath("devaddr.adr"));
        ASSERT_TRUE(book.open(QIODevice::WriteOnly));
        book.write(kBook);
    }
    lmsim::SimConfig config;
    config.analysers = {"ЛМ-310:0A1B2C:1"};
    config.linkPath = folder.filePath("COM1").toStdString();
    lmsim::SimProcess sim(config);
    ASSERT_EQ(sim.Control("set 0A1B2C pv 7.25"), "ok");
    ASSERT_EQ(sim.Control("set 0A1B2C temp 25"), "ok");

    TStartOptions options;
    options.Link.AnswerTimeLimit = 700;
    options.Link.SendPause = 5;
    const QString dir = folder.path();
    options.Link.PortName = [dir](int n) { return QStringLiteral("%1/COM%2").arg(dir).arg(n); };
    options.ProgramFolder = dir;
    bool polled = false;
    options.OnShown = [&](TfmMain& window) {
        Ui(window).actRefresh()->trigger();
        polled = Ui(window).lvTable()->topLevelItemCount() == 1;
        // A plain file where the archive folder should be: no day file can be made.
        QFile blocker(QDir(dir).filePath("Архив"));
        blocker.open(QIODevice::WriteOnly);
        blocker.close();
        if (bySignal)
            ::raise(SIGTERM);
        else
            window.close();
    };
    StderrCapture capture;
    const QDate day = QDate::currentDate();
    const int code = RunHartpanel(options);
    const QString errors = capture.Stop();

    EXPECT_EQ(code, 0);
    ASSERT_TRUE(polled);
    EXPECT_EQ(dialogs.Count("error"), bySignal ? 0 : 1);
    const QDir aside(appfiles::UserDataFolder() + "/Архив-несохранено");
    EXPECT_TRUE(aside.path().startsWith(home.path())) << aside.path().toStdString();
    const QStringList files = aside.entryList(
        {QStringLiteral("0_%1_%2_%3_*.csv").arg(day.day()).arg(day.month()).arg(day.year())},
        QDir::Files);
    ASSERT_EQ(files.size(), 1) << aside.path().toStdString() << "\n" << errors.toStdString();
    EXPECT_EQ(aside.entryList(QDir::Files).size(), 1);
    // The archive's format: the header, then the reading (pH 7,25, 25,0 °C, 12,29 mA).
    const QByteArray bytes = ReadAll(aside.filePath(files[0]));
    EXPECT_TRUE(bytes.startsWith(kHeader + "\r\n")) << bytes.toStdString();
    EXPECT_EQ(bytes.count("\r\n"), 2);
    EXPECT_TRUE(bytes.contains(";7,25;;25,0;12,29;")) << bytes.toStdString();
    // Standard error says where they went.
    EXPECT_TRUE(errors.contains(aside.filePath(files[0]))) << errors.toStdString();
    qunsetenv("XDG_DATA_HOME");
}

INSTANTIATE_TEST_SUITE_P(Close, UnwritableArchiveAtExit, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "BySignal" : "ByTheOperator";
                         });

} // namespace
