// Where the programs keep their files: the mode decided from the executable's folder, the
// folders of each mode, and the look-up of shipped files and manuals.
#include "AppFolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace appfiles;

namespace {

// Makes the parent folders and a one-byte file. A failed ASSERT here returns from Touch only: the
// test is marked failed, but the calling test goes on to its next line.
void Touch(const QString& path) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// Runs the body with the working folder changed, and changes it back.
struct TWorkingFolder {
    // The initializer runs before the constructor's body, so the folder is noted before setCurrent
    // changes it.
    QString old = QDir::currentPath();
    explicit TWorkingFolder(const QString& folder) { QDir::setCurrent(folder); }
    ~TWorkingFolder() { QDir::setCurrent(old); }
};

} // namespace

TEST(AppFolders, ModeFollowsTheExecutableFolderUnlessForced) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString bin = root.filePath("usr/bin");
    const QString build = root.filePath("src/build/bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    ASSERT_TRUE(QDir().mkpath(build));
    // The same bin folder reached through a link counts as the bin folder.
    ASSERT_EQ(::symlink(QFile::encodeName(bin).constData(),
                        QFile::encodeName(root.filePath("bin-link")).constData()),
              0);
    // DecideMode reads only BinFolder; the two relative paths just complete the structure.
    const TInstallLayout layout{bin, "../share/lm3-hart", "../share/doc/lm3-hart"};

    struct TCase {
        const char* name;
        QString folder;
        QString forced;
        TMode expected;
        bool unknown;
    };
    // The forcing words are matched exactly, so "Installed" with a capital is unknown. That case
    // still yields installed mode, but through the folder comparison, as the "yes" case in the
    // build tree yields portable.
    const TCase cases[] = {
        {"installed bin folder", bin, "", TMode::Installed, false},
        {"installed bin folder with a trailing slash", bin + "/", "", TMode::Installed, false},
        {"bin folder through a link", root.filePath("bin-link"), "", TMode::Installed, false},
        {"build tree", build, "", TMode::Portable, false},
        {"parent of the bin folder", root.filePath("usr"), "", TMode::Portable, false},
        {"build tree forced installed", build, "installed", TMode::Installed, false},
        {"bin folder forced portable", bin, "portable", TMode::Portable, false},
        {"unknown forcing word is ignored", build, "yes", TMode::Portable, true},
        {"unknown forcing word in the bin folder", bin, "Installed", TMode::Installed, true},
    };
    for (const TCase& c : cases) {
        // Starts as the opposite of the expected value, so a DecideMode that left the flag
        // untouched would fail in every case, including those that expect false.
        bool unknown = !c.unknown;
        EXPECT_EQ(DecideMode(c.folder, layout, c.forced, &unknown), c.expected) << c.name;
        EXPECT_EQ(unknown, c.unknown) << c.name;
    }
}

TEST(AppFolders, ConfiguredLayoutPointsFromTheBinFolderToTheSharedData) {
    const TInstallLayout layout = ConfiguredLayout();
    // A relative bin folder would be resolved against the working folder in Canonical, and the
    // mode would then depend on where the program was started.
    EXPECT_TRUE(QDir::isAbsolutePath(layout.BinFolder));
    EXPECT_TRUE(layout.DataRelative.endsWith("/lm3-hart")) << layout.DataRelative.toStdString();
    EXPECT_TRUE(layout.DocRelative.endsWith("/doc/lm3-hart")) << layout.DocRelative.toStdString();
    // This test runs from the build tree, which is never the install prefix's bin folder.
    EXPECT_EQ(DecideMode(HART_BIN_DIR, layout, QString()), TMode::Portable);
}

// A user folder is passed in as well, to show that portable mode leaves it out of every list.
TEST(AppFolders, PortableModeKeepsEverythingInTheProgramFolder) {
    const TFolders f = FoldersFor(TMode::Portable, "/opt/x/bin",
                                  {"/usr/bin", "../share/lm3-hart", "../share/doc/lm3-hart"},
                                  "/home/u/.local/share/lm3-hart");
    EXPECT_EQ(f.Files, "/opt/x/bin");
    EXPECT_EQ(f.Manuals, QStringList{"/opt/x/bin"});
    EXPECT_TRUE(f.SharedData.isEmpty());
}

// The layout's /usr/bin plays no part here: FoldersFor starts from the executable's folder, so
// /tmp/root/usr/bin with ../share/lm3-hart becomes /tmp/root/usr/share/lm3-hart. None of these
// paths has to exist, as they are only joined and cleaned as text.
TEST(AppFolders, InstalledModeUsesTheUserFolderThenThePackageFolders) {
    // An installed copy unpacked under another root finds that root's data.
    const TFolders f = FoldersFor(TMode::Installed, "/tmp/root/usr/bin",
                                  {"/usr/bin", "../share/lm3-hart", "../share/doc/lm3-hart"},
                                  "/home/u/.local/share/lm3-hart");
    EXPECT_EQ(f.Files, "/home/u/.local/share/lm3-hart");
    EXPECT_EQ(f.Manuals,
              (QStringList{"/home/u/.local/share/lm3-hart", "/tmp/root/usr/share/doc/lm3-hart"}));
    EXPECT_EQ(f.SharedData,
              (QStringList{"/home/u/.local/share/lm3-hart", "/tmp/root/usr/share/lm3-hart"}));
}

TEST(AppFolders, UserDataFolderFollowsTheEnvironment) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray oldHome = qgetenv("HOME");
    // qgetenv returns a null array for an unset variable and an empty one for a variable set to
    // nothing. The isNull test at the end relies on this to unset the variable again instead of
    // leaving it empty.
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    // A value inherited from the session would win over HOME and hide the default location checked
    // next.
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(UserDataFolder(), home.path() + "/.local/share/lm3-hart");
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    EXPECT_EQ(UserDataFolder(), home.filePath("data") + "/lm3-hart");
    qputenv("HOME", oldHome);
    if (oldData.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", oldData);
}

TEST(AppFolders, FilesFolderIsCreatedOnFirstUse) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    TFolders f;
    f.Mode = TMode::Installed;
    // Neither .local nor share exists in the new folder, so this also checks that the missing
    // parents are made.
    f.Files = home.filePath(".local/share/lm3-hart");
    ASSERT_FALSE(QFileInfo::exists(f.Files));
    EXPECT_TRUE(MakeFilesFolder(f));
    EXPECT_TRUE(QFileInfo(f.Files).isDir());
    EXPECT_TRUE(MakeFilesFolder(f)); // already there

    // A plain file in the place of a parent folder makes mkpath fail for every user, even root,
    // which a folder without write permission would not.
    Touch(home.filePath("plain-file"));
    f.Files = home.filePath("plain-file/sub");
    QString error;
    EXPECT_FALSE(MakeFilesFolder(f, &error));
    EXPECT_TRUE(error.contains(f.Files)) << error.toStdString();
}

TEST(AppFolders, ShippedFileComesFromTheWorkingFolderThenTheUserThenThePackage) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString work = root.filePath("work");
    const QString user = root.filePath("home/.local/share/lm3-hart");
    const QString package = root.filePath("usr/share/lm3-hart");
    ASSERT_TRUE(QDir().mkpath(work));
    ASSERT_TRUE(QDir().mkpath(user));
    TFolders installed;
    installed.Mode = TMode::Installed;
    installed.SharedData = {user, package};
    TFolders portable;
    // Declared after root, so it is destroyed first: the process leaves the temporary folder
    // before root removes it.
    TWorkingFolder cd(work);

    // Nowhere: the bare name, so the program reports it missing from the working folder.
    EXPECT_EQ(LookUpShippedFile(installed, "Protocol.xml"), "Protocol.xml");
    // The copies appear from the lowest precedence to the highest, package, user, working folder,
    // so each step has to override the one before while the older copies are still there.
    Touch(package + "/Protocol.xml");
    EXPECT_EQ(LookUpShippedFile(installed, "Protocol.xml"), package + "/Protocol.xml");
    // SharedData is empty in portable mode, so the package's copy is not seen and the bare name
    // comes back.
    EXPECT_EQ(LookUpShippedFile(portable, "Protocol.xml"), "Protocol.xml");
    Touch(user + "/Protocol.xml");
    EXPECT_EQ(LookUpShippedFile(installed, "Protocol.xml"), user + "/Protocol.xml");
    Touch(work + "/Protocol.xml");
    // The hit is returned as the bare name too, the same answer as when no copy exists; a caller
    // can't tell the two apart without testing the file.
    EXPECT_EQ(LookUpShippedFile(installed, "Protocol.xml"), "Protocol.xml");
}

TEST(AppFolders, ManualComesFromTheFirstFolderThatHasIt) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString user = root.filePath("user");
    const QString doc = root.filePath("doc");
    const QString name = "ЛМ-310_Прил.Б_РЭ.pdf";
    // Neither folder has been created yet, so the answer is put together from the first folder's
    // name alone.
    EXPECT_EQ(LookUpManual({user, doc}, name), user + "/" + name); // none: the first folder's
    Touch(doc + "/" + name);
    EXPECT_EQ(LookUpManual({user, doc}, name), doc + "/" + name);
    Touch(user + "/" + name);
    EXPECT_EQ(LookUpManual({user, doc}, name), user + "/" + name);
    // With no folders there is no first one to fall back on, and the result is an empty string.
    EXPECT_TRUE(LookUpManual({}, name).isEmpty());
}
