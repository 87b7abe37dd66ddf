// Readings put aside when the archive cannot take them at a forced end: the file per device in
// the fallback folder, the report, and the lines themselves when even that fails.
#include "UnsavedArchive.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

TEST(Unsaved, FileNamesCarryDeviceDayAndTime) {
    EXPECT_EQ(archive::UnsavedFileName("/d", 3, QDate(2026, 1, 5), QTime(14, 3, 7)),
              QStringLiteral("/d/3_5_1_2026_14-03-07.csv"));
    EXPECT_EQ(archive::UnsavedFileName("/d", 12, QDate(2025, 12, 31), QTime(0, 0, 0)),
              QStringLiteral("/d/12_31_12_2025_00-00-00.csv"));
}

TEST(Unsaved, PendingLinesArePutAsideOncePerDevice) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("Архив-несохранено");
    const QDate day(2026, 1, 5);
    const QDateTime now(day, QTime(23, 10, 2));
    int r1 = 0, r2 = 0, r3 = 0, r4 = 0;
    const std::vector<archive::TDeviceLines> devices = {
        {0, {{&r1, "written before"}, {&r2, "zero;а"}}},
        {3, {{&r3, "three;б"}, {&r4, "four"}}},
        {7, {}},
    };
    archive::TWrittenRecords written;
    written.Add(&r1);
    const QStringList report = archive::PutAside(folder, day, now, "Дата;Время", devices, written);

    const QString file0 = folder + "/0_5_1_2026_23-10-02.csv";
    const QString file3 = folder + "/3_5_1_2026_23-10-02.csv";
    // The archive's format: Windows-1251, CR LF, the header first.
    EXPECT_EQ(ReadAll(file0), QByteArray("\xC4\xE0\xF2\xE0;\xC2\xF0\xE5\xEC\xFF\r\nzero;\xE0\r\n"));
    EXPECT_EQ(ReadAll(file3),
              QByteArray("\xC4\xE0\xF2\xE0;\xC2\xF0\xE5\xEC\xFF\r\nthree;\xE1\r\nfour\r\n"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2); // nothing for device 7
    ASSERT_EQ(report.size(), 2);
    EXPECT_TRUE(report[0].contains(file0)) << report[0].toStdString();
    EXPECT_TRUE(report[1].contains(file3)) << report[1].toStdString();
    EXPECT_EQ(written.Count(), 4);

    // A second run (records that came after) puts nothing aside twice.
    EXPECT_TRUE(archive::PutAside(folder, day, now, "Дата;Время", devices, written).isEmpty());
    EXPECT_EQ(ReadAll(file3).count("\r\n"), 3);
}

TEST(Unsaved, LinesThatCannotBePutAsideAreInTheReport) {
    QTemporaryDir dir;
    // A plain file where the folder should be.
    const QString folder = dir.filePath("blocked");
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    int r1 = 0;
    const std::vector<archive::TDeviceLines> devices = {{4, {{&r1, "4;reading"}}}};
    archive::TWrittenRecords written;
    const QStringList report =
        archive::PutAside(folder, QDate(2026, 6, 1), QDateTime(QDate(2026, 6, 1), QTime(9, 0)),
                          "header", devices, written);
    ASSERT_EQ(report.size(), 3);
    EXPECT_TRUE(report[0].contains(folder)) << report[0].toStdString();
    EXPECT_EQ(report[1], QStringLiteral("header"));
    EXPECT_EQ(report[2], QStringLiteral("4;reading"));
    EXPECT_FALSE(written.Contains(&r1));
}

} // namespace
