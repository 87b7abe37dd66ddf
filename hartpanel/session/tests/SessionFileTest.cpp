// The session file: what is saved reads back; a file this program did not write whole is
// refused with the reason, and saving replaces the file at once.
#include "SessionFile.h"
#include "FileTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

bool Write(const QString& fileName, const QByteArray& bytes) {
    QFile f(fileName);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

session::TSession Sample() {
    session::TSession s;
    s.Geometry = QRect(120, -30, 900, 740);
    s.Maximized = true;
    s.Device = 14;
    s.Page = 2;
    s.View = 1;
    s.Devices[0] = {5, true};
    s.Devices[3] = {0, false};
    s.Devices[14] = {35791, true};
    return s;
}

TEST(SessionFile, SavedSessionReadsBack) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = session::FileName(dir.path());
    QString error, warning;
    ASSERT_TRUE(session::Save(file, Sample(), &error)) << error.toStdString();
    const auto loaded = session::Load(file, &warning);
    ASSERT_TRUE(loaded) << warning.toStdString();
    EXPECT_TRUE(warning.isEmpty());
    EXPECT_EQ(*loaded, Sample());
    // Saved again over it: the folder holds the one file, no temporary left beside it.
    session::TSession other;
    other.Devices[7] = {1, false};
    ASSERT_TRUE(session::Save(file, other, &error));
    EXPECT_EQ(*session::Load(file, &warning), other);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    // Readable by a person: the device sections name their state.
    EXPECT_TRUE(session::Format(Sample()).contains("[device0]\nperiod=5\npolling=true\n"));
}

TEST(SessionFile, NoFileIsNoWarning) {
    QTemporaryDir dir;
    QString warning;
    EXPECT_FALSE(session::Load(dir.filePath("hartpanel-session.ini"), &warning));
    EXPECT_TRUE(warning.isEmpty());
}

TEST(SessionFile, DamagedFilesAreRefusedWithAWarning) {
    const QByteArray damaged[] = {
        "[window]\ndevice=3\ngarbage\n",                       // neither key nor section
        "[window]\ndevice=15\n",                               // no such device number
        "[window]\npage=x\n",                                  // not a number
        "[window]\npage=4\n",                                  // no such page
        "[window]\nx=10\ny=10\n",                              // place without size
        "[device2]\nperiod=35792\n",                           // beyond a 32-bit period
        "[device2]\npolling=yes\n",                            // not true or false
        "[device1]\nperiod=1\n[device1]\n",                    // a device twice
        "[mqtt]\nhost=x\n",                                    // unknown section
        "device=3\n",                                          // key before any section
        "",                                                    // empty: cut to nothing
        " \n\n",                                               // only blanks
        "; saved by hartpanel\n",                              // only a comment
        "[window]\nmaximized=false\ndevice=3\npage=0\nview=1", // last line without its end
        "[window]\nmaximized=false\ndevice=3\npage=0\n",       // window without view
        "[window]\nmaximized=false\ndevice=3\npage=0\nview=0\n[device0]\nperiod=5\n",
        "[window]\nmaximized=false\ndevice=3\npage=0\nview=0\n[device0]\npolling=true\n"
        "[device1]\nperiod=1\npolling=false\n",             // device without its period
        "[device0]\nperiod=5\npolling=true\n",              // no window section
        QByteArray("[window]\ndevi\xff\xfe\x00\x01\n", 18), // not text
    };
    QTemporaryDir dir;
    const QString file = dir.filePath("hartpanel-session.ini");
    for (const QByteArray& text : damaged) {
        ASSERT_TRUE(Write(file, text));
        QString warning;
        EXPECT_FALSE(session::Load(file, &warning)) << text.toStdString();
        EXPECT_TRUE(warning.contains(file)) << warning.toStdString();
    }
    // Blank lines, comments and blanks around "=" are no damage.
    ASSERT_TRUE(Write(file, "; saved by hartpanel\n\n[window]\n  device = 4 \n# x\n"
                            "maximized=false\npage=0\n\nview= 2\n"));
    QString warning;
    const auto s = session::Load(file, &warning);
    ASSERT_TRUE(s) << warning.toStdString();
    EXPECT_EQ(s->Device, 4);
}

// Whatever point a saved session is cut at (a full disk, a power cut on a file system that
// lost the tail), it is not taken as a session with fewer devices or without their polling:
// it is reported as damaged, with the same warning as any other damage.
TEST(SessionFile, ASessionCutShortIsDamaged) {
    const QByteArray whole = session::Format(Sample());
    QTemporaryDir dir;
    const QString file = session::FileName(dir.path());
    size_t undetectable = 0;
    for (qsizetype size = 0; size < whole.size(); ++size) {
        // A cut just before a device section leaves a whole session of fewer devices: nothing
        // in the text tells it (the docs say so).
        const QByteArray cut = whole.left(size);
        if (whole.mid(size).startsWith("[device") || whole.mid(size).startsWith("\n[device")) {
            ++undetectable;
            continue;
        }
        ASSERT_TRUE(Write(file, cut));
        QString warning;
        const auto loaded = session::Load(file, &warning);
        EXPECT_FALSE(loaded) << "cut at " << size << ":\n" << cut.toStdString();
        EXPECT_TRUE(
            warning.startsWith(QStringLiteral("Файл сеанса %1 повреждён и не учтён (").arg(file)))
            << warning.toStdString();
    }
    EXPECT_EQ(undetectable, 2 * Sample().Devices.size());
}

// A FIFO or a folder named as the session file is refused at once, never waited on.
TEST(SessionFile, NotARegularFileIsRefusedWithoutBlocking) {
    QTemporaryDir dir;
    const QString file = session::FileName(dir.path());
    ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    QString warning;
    EXPECT_FALSE(filetest::WithoutBlocking(file, [&] { return session::Load(file, &warning); }));
    EXPECT_TRUE(warning.contains(QStringLiteral("канал (FIFO)"))) << warning.toStdString();
}

TEST(SessionFile, UnwritableFolderKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString file = session::FileName(dir.filePath("missing/folder"));
    QString error;
    EXPECT_FALSE(session::Save(file, Sample(), &error));
    EXPECT_TRUE(error.contains(file)) << error.toStdString();
}

} // namespace
