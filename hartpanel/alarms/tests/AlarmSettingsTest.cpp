// alarms.ini: written whole and read back the same, bad lines reported by file and line and
// skipped without losing the rest, defaults when missing.
#include "AlarmSettings.h"
#include "FileTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace alarms;

// Two devices with different fields set, among them a negative limit and several fractions, so a
// field lost or rounded on the way breaks the comparison of the whole settings.
TEST(AlarmSettings, WrittenAndReadBackTheSame) {
    QTemporaryDir dir;
    TAlarmSettingsFile settings;
    settings.Options.Sound = true;
    TDeviceAlarmSettings& ph = settings.Devices[0];
    ph.Enabled = true;
    ph.Low = 6.5;
    ph.High = 9.25;
    ph.HighHigh = 10;
    ph.Deadband = 0.1;
    ph.Delay = 3;
    ph.TemperatureHigh = 40.5;
    ph.TemperatureDeadband = 0.5;
    ph.NoAnswerCount = 5;
    TDeviceAlarmSettings& na = settings.Devices[12];
    na.ValueUnitKind = 3;
    na.LowLow = -0.001;
    na.DeviceStatusAlarm = false;
    na.NoAnswerCount = 0;
    const QString file = AlarmSettingsPath(dir.path());
    ASSERT_EQ(WriteAlarmSettings(file, settings), "");
    QStringList errors;
    EXPECT_EQ(ReadAlarmSettings(file, &errors), settings);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// A folder without alarms.ini is an ordinary first start, not an error. Load on an empty folder in
// the keeper's tests counts on getting no warning here.
TEST(AlarmSettings, MissingFileGivesDefaults) {
    QTemporaryDir dir;
    QStringList errors;
    EXPECT_EQ(ReadAlarmSettings(AlarmSettingsPath(dir.path()), &errors), TAlarmSettingsFile{});
    EXPECT_TRUE(errors.isEmpty());
}

TEST(AlarmSettings, BadLinesNamedByFileAndLineTheRestKept) {
    struct TBad {
        const char* Line;
        const char* Error; // part of the message
    };
    const std::vector<TBad> table = {
        {"H=abc", "«abc» не число"},
        {"H=9,5,1", "не число"},
        {"H=inf", "не число"},
        {"deadband=-1", "отрицательной"},
        {"delay=0", "от 1 до 1000"},
        {"delay=2.5", "от 1 до 1000"},
        {"noanswer=-3", "от 0 до 1000"},
        {"enabled=yes", "0 или 1"},
        {"unit=4", "единица «4» неизвестна"},
        {"colour=red", "неизвестный ключ «colour»"},
        {"just words", "ключ=значение"},
        {"[device x]", "номер прибора"},
        {"[printer]", "неизвестный раздел"},
    };
    for (const TBad& bad : table) {
        // The bad line is the fourth, hence the "строка 4" expected below. L=6,5 after it shows
        // that reading goes on, and that a decimal comma is accepted.
        const QString text = QStringLiteral("[device 2]\nenabled=1\nH=9\n%1\nL=6,5\n")
                                 .arg(QString::fromUtf8(bad.Line));
        QStringList errors;
        const TAlarmSettingsFile read = ParseAlarmSettings(text, "/x/alarms.ini", &errors);
        // A bad section header makes the key after it one outside any section, told as well.
        const bool section = QString::fromUtf8(bad.Line).startsWith('[');
        ASSERT_EQ(errors.size(), section ? 2 : 1) << bad.Line;
        EXPECT_TRUE(errors[0].startsWith("/x/alarms.ini, строка 4: ")) << errors[0].toStdString();
        EXPECT_TRUE(errors[0].contains(QString::fromUtf8(bad.Error))) << errors[0].toStdString();
        // The lines around it are kept (a bad section drops its own keys only).
        if (!section) {
            const TDeviceAlarmSettings& d = read.Devices.at(2);
            EXPECT_TRUE(d.Enabled) << bad.Line;
            // For the bad H lines this also shows that a refused value does not overwrite the 9
            // set one line earlier.
            EXPECT_EQ(d.High, 9.0) << bad.Line;
            EXPECT_EQ(d.Low, 6.5) << bad.Line;
        }
    }
}

TEST(AlarmSettings, KeyOutsideSectionAndCommentsAndCrLf) {
    QStringList errors;
    const TAlarmSettingsFile read = ParseAlarmSettings(
        "; a comment\r\nH=1\r\n[device 1]\r\nenabled=1 ; on\r\nH=\r\n# off\r\n", "f", &errors);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], "f, строка 2: ключ «H» вне раздела.");
    EXPECT_TRUE(read.Devices.at(1).Enabled);
    // An empty value means that no limit is set, and it is not reported as an error.
    EXPECT_FALSE(read.Devices.at(1).High.has_value());
}

TEST(AlarmSettings, FullDiskLeavesTheOldFileAndSaysWhy) {
    QTemporaryDir dir;
    const QString file = AlarmSettingsPath(dir.path());
    TAlarmSettingsFile settings;
    settings.Devices[1].Enabled = true;
    ASSERT_EQ(WriteAlarmSettings(file, settings), "");
    TAlarmSettingsFile changed = settings;
    // The change that must not survive: if the failed write touched the old file, High would be 5
    // or the file would be cut short.
    changed.Devices[1].High = 5;
    // This write call is shared by the whole process, so it is put back before the checks; left in
    // place it would fail the writes of later tests.
    fileio::SetWriteCall(filetest::FailingAfter(20));
    const QString error = WriteAlarmSettings(file, changed);
    fileio::SetWriteCall({});
    EXPECT_TRUE(error.startsWith("Не удалось записать файл уставок тревог " + file))
        << error.toStdString();
    EXPECT_TRUE(error.contains("ENOSPC")) << error.toStdString();
    QStringList errors;
    EXPECT_EQ(ReadAlarmSettings(file, &errors), settings);
    // The failed attempt must not leave a half-written file lying beside alarms.ini.
    EXPECT_EQ(filetest::Entries(dir.path()), QStringList{"alarms.ini"});
}
