// hartpanel installed: its files in the user's data folder (HOME in a temporary folder), the
// port links there, the device chooser at start when COM1 does not open, and the chooser of
// the port menu binding the checked port and reopening it at once.
#include "AppFolders.h"
#include "AppObjects.h"
#include "AppStart.h"
#include "Comm32.h"
#include "LM_310.h"
#include "MainForm.h"
#include "MainWindowUi.h"
#include "ModePages.h"
#include "PortChooserDialog.h"
#include "ScriptedDialogs.h"
#include "SetAddrForm.h"
#include "SimFixture.h"
#include "TestApp.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>
#include <unistd.h>

namespace {

// Every file below a folder, relative to it.
QStringList FilesBelow(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// A temporary root with an "installed" bin folder and HOME, the folders of installed use.
class InstalledMode : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        QLoggingCategory::setFilterRules("hart.*=false");
        ASSERT_TRUE(root.isValid());
        oldHome = qgetenv("HOME");
        oldData = qgetenv("XDG_DATA_HOME");
        qputenv("HOME", QFile::encodeName(root.filePath("home")));
        qunsetenv("XDG_DATA_HOME");
        oldCwd = QDir::currentPath();
        ASSERT_TRUE(QDir().mkpath(root.filePath("work")));
        QDir::setCurrent(root.filePath("work"));
        const QString bin = root.filePath("usr/bin");
        ASSERT_TRUE(QDir().mkpath(bin));
        const appfiles::TInstallLayout layout{bin, "../share/lm3-hart", "../share/doc/lm3-hart"};
        ASSERT_EQ(appfiles::DecideMode(bin, layout, QString()), appfiles::TMode::Installed);
        folders = appfiles::FoldersFor(appfiles::TMode::Installed, bin, layout,
                                       appfiles::UserDataFolder());
        data = root.filePath("home/.local/share/lm3-hart");
    }
    void TearDown() override {
        portchooser::SetChooser({});
        TComm32::SetLinkFolder(QString());
        QDir::setCurrent(oldCwd);
        qputenv("HOME", oldHome);
        if (!oldData.isNull())
            qputenv("XDG_DATA_HOME", oldData);
    }
    std::unique_ptr<lmsim::SimProcess> Sim(const QString& link, const char* serial = "0A1B2C") {
        lmsim::SimConfig config;
        config.analysers = {std::string("ЛМ-310:") + serial + ":0"};
        if (!link.isEmpty())
            config.linkPath = link.toStdString();
        return std::make_unique<lmsim::SimProcess>(config);
    }
    // Binds device 0 to the ЛМ-310 in the address book and selects it.
    static void AddDevice(TfmMain& window) {
        window.App().AddressBook->SetItem(0, "ЛМ-310", "0A1B2C", "стенд");
        Ui(window).cbNum()->setCurrentIndex(0);
        window.cbNumChange();
        window.UpdateActions(); // as the idle pass would before the operator's next key
    }

    QTemporaryDir root;
    QByteArray oldHome, oldData;
    QString oldCwd;
    appfiles::TFolders folders;
    QString data;
    TScriptedDialogs dialogs;
};

TEST_F(InstalledMode, AddressBookArchiveAndLinksLiveInTheUserDataFolderOnly) {
    ASSERT_FALSE(QFileInfo::exists(data));
    TStartOptions options = StartOptionsFor(folders);
    EXPECT_TRUE(QFileInfo(data).isDir()); // created on first use
    EXPECT_EQ(TComm32::LinkFolder(), data);
    EXPECT_EQ(options.ProgramFolder, data);
    auto sim = Sim(data + "/COM1");

    QString shownFolder;
    bool answered = false;
    options.OnShown = [&](TfmMain& window) {
        shownFolder = window.ProgramFolder();
        // The operator binds device 0 in the address dialog and polls it once.
        TfmSetAddr* dialog = window.Pages->SetAddr;
        dialog->cbNum->setCurrentIndex(0);
        dialog->edSN->setText("0A1B2C");
        dialog->cbType->setCurrentIndex(0);
        dialog->btOK->click();
        Ui(window).cbNum()->setCurrentIndex(0);
        window.UpdateActions();
        Ui(window).actRefresh()->trigger();
        answered = !Ui(window).edStateData()->text().isEmpty();
        window.close();
    };
    EXPECT_EQ(RunHartpanel(options), 0);
    EXPECT_EQ(shownFolder, data);
    EXPECT_TRUE(answered);
    const QDate today = QDate::currentDate();
    const QString day =
        QString("Архив/0/%1_%2_%3").arg(today.day()).arg(today.month()).arg(today.year());
    // The session and the journal (emptied by the close) are the program's files too, the
    // day file's unit file beside it, and the change record of the address assignment.
    EXPECT_EQ(FilesBelow(data),
              (QStringList{"COM1", "devaddr.adr", "hartpanel-journal.txt", "hartpanel-session.ini",
                           day + ".csv", day + ".units", "Журнал изменений/0.csv"}));
    EXPECT_TRUE(QFileInfo(data + "/COM1").isSymLink());
    EXPECT_TRUE(FilesBelow(root.filePath("usr")).isEmpty());
    EXPECT_TRUE(FilesBelow(root.filePath("work")).isEmpty());
    EXPECT_EQ(dialogs.Count("error"), 0) << dialogs.Shown.value(0).Text.toStdString();
}

TEST_F(InstalledMode, ManualsComeFromTheUserFolderThenTheDocumentationFolder) {
    TStartOptions options = StartOptionsFor(folders);
    EXPECT_EQ(options.ManualFolders, (QStringList{data, root.filePath("usr/share/doc/lm3-hart")}));
    auto sim = Sim(data + "/COM1");
    const QString doc = root.filePath("usr/share/doc/lm3-hart");
    ASSERT_TRUE(QDir().mkpath(doc));
    QFile manual(doc + "/ЛМ-320_Прил.Г_РЭ.pdf");
    ASSERT_TRUE(manual.open(QIODevice::WriteOnly));
    manual.close();
    // The program's own manual as the package installs it.
    QFile own(doc + "/" + TfmMain::kProgramManual);
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.close();
    QList<QUrl> opened;
    TfmMain::SetDocumentOpener([&](const QUrl& url) { opened.append(url); });
    options.OnShown = [](TfmMain& window) {
        Ui(window).actHelp2()->trigger(); // in the documentation folder
        Ui(window).actHelp1()->trigger(); // nowhere: the program's own manual instead
        window.close();
    };
    EXPECT_EQ(RunHartpanel(options), 0);
    TfmMain::SetDocumentOpener(nullptr);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0].toLocalFile(), doc + "/ЛМ-320_Прил.Г_РЭ.pdf");
    EXPECT_EQ(opened[1].toLocalFile(), doc + "/" + TfmMain::kProgramManual);
}

TEST_F(InstalledMode, PortThatDoesNotOpenAtStartIsOfferedTheChooser) {
    TStartOptions options = StartOptionsFor(folders);
    // COM1 leads to a modem that is unplugged.
    ASSERT_EQ(::symlink(QFile::encodeName(data + "/gone").constData(),
                        QFile::encodeName(data + "/COM1").constData()),
              0);
    auto sim = Sim(QString());
    const QString pty = QString::fromStdString(sim->PortPath());
    QStringList notices;
    portchooser::SetChooser([&](int port, const QString& notice) -> std::optional<QString> {
        EXPECT_EQ(port, 1);
        notices << notice;
        // First a device that is no serial device, then the simulator's terminal.
        return notices.size() == 1 ? QString("/dev/no_such_modem") : pty;
    });
    bool answered = false;
    options.OnShown = [&](TfmMain& window) {
        AddDevice(window);
        Ui(window).actRefresh()->trigger();
        answered = !Ui(window).edStateData()->text().isEmpty();
        window.close();
    };
    EXPECT_EQ(RunHartpanel(options), 0);
    ASSERT_EQ(notices.size(), 2);
    EXPECT_TRUE(notices[0].startsWith("Порт COM1 не открылся: Ошибка открытия порта"))
        << notices[0].toStdString();
    EXPECT_TRUE(notices[1].contains("/dev/no_such_modem")) << notices[1].toStdString();
    EXPECT_EQ(QFileInfo(data + "/COM1").symLinkTarget(), pty);
    EXPECT_TRUE(answered);
    EXPECT_EQ(dialogs.Count("error"), 0);
}

TEST_F(InstalledMode, CancelledChooserAtStartEndsTheProgram) {
    TStartOptions options = StartOptionsFor(folders);
    ASSERT_EQ(::symlink(QFile::encodeName(data + "/gone").constData(),
                        QFile::encodeName(data + "/COM1").constData()),
              0);
    int asked = 0;
    portchooser::SetChooser([&](int, const QString&) -> std::optional<QString> {
        ++asked;
        return std::nullopt;
    });
    bool shown = false;
    options.OnShown = [&](TfmMain&) { shown = true; };
    EXPECT_EQ(RunHartpanel(options), 1);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(shown);
    EXPECT_EQ(QFileInfo(data + "/COM1").symLinkTarget(), data + "/gone"); // untouched
}

TEST_F(InstalledMode, ChooserBindsTheCheckedPortAndReopensItAtOnce) {
    TStartOptions options = StartOptionsFor(folders);
    auto first = Sim(data + "/COM1");
    auto second = Sim(QString());
    const QString secondPty = QString::fromStdString(second->PortPath());
    QList<int> askedPorts;
    QStringList answers = {"/dev/no_such_modem", secondPty, secondPty};
    portchooser::SetChooser([&](int port, const QString& notice) -> std::optional<QString> {
        EXPECT_TRUE(notice.isEmpty());
        askedPorts << port;
        return answers.takeFirst();
    });
    int firstRequests = -1, secondRequests = -1, errors = -1;
    QString com2;
    options.OnShown = [&](TfmMain& window) {
        AddDevice(window);
        // A device that cannot be bound: said so, COM1 stays as it was.
        Ui(window).actChoosePort()->trigger();
        errors = dialogs.Count("error");
        // COM1 now leads to the second simulator, at once.
        Ui(window).actChoosePort()->trigger();
        first->Clear();
        Ui(window).actRefresh()->trigger();
        firstRequests = static_cast<int>(first->Requests().size());
        secondRequests = static_cast<int>(second->Requests().size());
        // With COM2 checked, the chooser binds COM2.
        Ui(window).actCOM2()->trigger(); // COM2 has no link yet: its error box
        Ui(window).actChoosePort()->trigger();
        window.UpdateActions();
        com2 = QFileInfo(data + "/COM2").symLinkTarget();
        second->Clear();
        Ui(window).actRefresh()->trigger();
        secondRequests += static_cast<int>(second->Requests().size());
        window.close();
    };
    EXPECT_EQ(RunHartpanel(options), 0);
    EXPECT_EQ(askedPorts, (QList<int>{1, 1, 2}));
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(dialogs.Shown.value(0).Text.contains("/dev/no_such_modem"));
    EXPECT_EQ(QFileInfo(data + "/COM1").symLinkTarget(), secondPty);
    EXPECT_EQ(com2, secondPty);
    EXPECT_EQ(firstRequests, 0);
    EXPECT_EQ(secondRequests, 2);
}

TEST(PortableMode, StartOptionsLeaveEverythingInTheProgramFolder) {
    TestApp();
    const appfiles::TFolders portable = appfiles::FoldersFor(
        appfiles::TMode::Portable, HART_BIN_DIR, appfiles::ConfiguredLayout(), QString());
    const TStartOptions options = StartOptionsFor(portable);
    EXPECT_TRUE(options.ProgramFolder.isEmpty()); // the running program's folder
    EXPECT_TRUE(options.ManualFolders.isEmpty());
    EXPECT_FALSE(options.RebindAfterOpenFailure);
    EXPECT_EQ(TComm32::LinkFolder(), QCoreApplication::applicationDirPath());
}

} // namespace
