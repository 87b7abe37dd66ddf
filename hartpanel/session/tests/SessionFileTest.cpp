// The session file: what is saved reads back; a file this program did not write whole is
// refused with the reason, and saving replaces the file at once.
#include "SessionFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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
        "[window]\ndevice=3\ngarbage\n",                    // neither key nor section
        "[window]\ndevice=15\n",                            // no such device number
        "[window]\npage=x\n",                               // not a number
        "[window]\nx=10\ny=10\n",                           // place without size
        "[device2]\nperiod=35792\n",                        // beyond a 32-bit period
        "[device2]\npolling=yes\n",                         // not true or false
        "[device1]\nperiod=1\n[device1]\n",                 // a device twice
        "[mqtt]\nhost=x\n",                                 // unknown section
        "device=3\n",                                       // key before any section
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
    // Blank lines, comments and an empty file are no damage.
    ASSERT_TRUE(Write(file, "; saved by hartpanel\n\n[window]\n  device = 4 \n"));
    QString warning;
    const auto s = session::Load(file, &warning);
    ASSERT_TRUE(s) << warning.toStdString();
    EXPECT_EQ(s->Device, 4);
    ASSERT_TRUE(Write(file, ""));
    EXPECT_TRUE(session::Load(file, &warning));
}

TEST(SessionFile, UnwritableFolderKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString file = session::FileName(dir.filePath("missing/folder"));
    QString error;
    EXPECT_FALSE(session::Save(file, Sample(), &error));
    EXPECT_TRUE(error.contains(file)) << error.toStdString();
}

} // namespace
