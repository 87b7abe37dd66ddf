// The daily archive files: naming, appending, Windows-1251 bytes, roll-over and retries.
#include "DailyArchive.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// "Дата;Время;pH;ЭДС, мВ;T, °C;Выход, мА;Состояние;Примечание" in Windows-1251.
const QByteArray kHeader = QByteArray::fromHex(
    "C4E0F2E03BC2F0E5ECFF3B70483BDDC4D12C20ECC23B542C20B0433BC2FBF5EEE42C20ECC03BD1EEF1F2EEFFEDE8"
    "E53BCFF0E8ECE5F7E0EDE8E5");
const QString kHeaderText =
    QStringLiteral("Дата;Время;pH;ЭДС, мВ;T, °C;Выход, мА;Состояние;Примечание");
// "Доступ ограничен"
const QByteArray kAccess = QByteArray::fromHex("C4EEF1F2F3EF20EEE3F0E0EDE8F7E5ED");

QByteArray ReadAll(const QString& fileName) {
    QFile f(fileName);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << fileName.toStdString();
    return f.readAll();
}

TEST(Archive, DayFileNames) {
    const struct {
        int Device;
        QDate Date;
        const char* Relative;
    } cases[] = {
        {12, QDate(2025, 12, 31), "Архив/12/31_12_2025.csv"},
        {3, QDate(2026, 1, 5), "Архив/3/5_1_2026.csv"},
        {0, QDate(2026, 10, 10), "Архив/0/10_10_2026.csv"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(archive::DayFileName("/opt/hart", c.Device, c.Date),
                  QString("/opt/hart/") + QString::fromUtf8(c.Relative));
}

TEST(Archive, AppendWritesTheHeaderOnceInWindows1251WithCrLf) {
    QTemporaryDir dir;
    const QString file = archive::DayFileName(dir.path(), 12, QDate(2025, 12, 31));
    QString error;
    ASSERT_TRUE(archive::AppendLines(file,
                                     QString("Дата;Время;pH;ЭДС, мВ;T, °C;Выход, мА;"
                                             "Состояние;Примечание"),
                                     {"31.12.2025;14:03:27;;;;;Доступ ограничен;"}, &error))
        << error.toStdString();
    ASSERT_TRUE(archive::AppendLines(file, "ignored header", {"a;b", "c"}, &error));
    const QByteArray expected =
        kHeader + "\r\n" + "31.12.2025;14:03:27;;;;;" + kAccess + ";\r\n" + "a;b\r\n" + "c\r\n";
    EXPECT_EQ(ReadAll(file).toHex(), expected.toHex());
}

TEST(Archive, AppendKeepsEarlierContentAsItIs) {
    QTemporaryDir dir;
    const QString file = dir.filePath("day.csv");
    {
        // Lines written by an earlier run, the last one without its line end.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("header\r\nold 1\r\nold 2");
    }
    QString error;
    ASSERT_TRUE(archive::AppendLines(file, "header", {"new"}, &error));
    EXPECT_EQ(ReadAll(file), QByteArray("header\r\nold 1\r\nold 2\r\nnew\r\n"));

    // An empty file left by a crash gets its header.
    QFile::resize(file, 0);
    ASSERT_TRUE(archive::AppendLines(file, "header", {"x"}, &error));
    EXPECT_EQ(ReadAll(file), QByteArray("header\r\nx\r\n"));
}

TEST(Archive, UnwritableFolderIsReported) {
    QTemporaryDir dir;
    // A plain file where the device folder should be.
    QDir(dir.path()).mkpath("Архив");
    QFile blocker(dir.filePath("Архив/4"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString error;
    EXPECT_FALSE(archive::AppendLines(archive::DayFileName(dir.path(), 4, QDate(2026, 1, 1)), "h",
                                      {"x"}, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(Archive, RetriedDayWritesNoLineTwice) {
    QTemporaryDir dir;
    const QDate day(2026, 3, 8);
    int r1 = 0, r2 = 0, r3 = 0, r4 = 0;
    std::vector<archive::TDeviceLines> devices = {
        {1, {{&r1, "one"}, {&r2, "two"}}},
        {2, {{&r3, "three"}}},
    };
    // Device 2's folder cannot be made: the run stops there after device 1.
    QDir(dir.path()).mkpath("Архив");
    QFile blocker(dir.filePath("Архив/2"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    archive::TWrittenRecords written;
    QString error;
    EXPECT_FALSE(archive::WriteDay(dir.path(), day, kHeaderText, devices, written, &error));
    EXPECT_EQ(written.Count(), 2);

    // The retry, with a record polled meanwhile, once the folder can be made.
    ASSERT_TRUE(QFile::remove(dir.filePath("Архив/2")));
    devices[0].Lines.push_back({&r4, "four"});
    EXPECT_TRUE(archive::WriteDay(dir.path(), day, kHeaderText, devices, written, &error))
        << error.toStdString();
    EXPECT_EQ(ReadAll(archive::DayFileName(dir.path(), 1, day)),
              kHeader + "\r\none\r\ntwo\r\nfour\r\n");
    EXPECT_EQ(ReadAll(archive::DayFileName(dir.path(), 2, day)), kHeader + "\r\nthree\r\n");
}

TEST(Archive, RollOverWithAnInjectedClock) {
    QDateTime now(QDate(2026, 1, 5), QTime(23, 59, 58));
    TArchiveRoller roller([&] { return now; });
    EXPECT_EQ(roller.LastArchiveTime(), now);
    EXPECT_FALSE(roller.Due());

    now = now.addSecs(1); // 23:59:59, same day
    EXPECT_FALSE(roller.Due());
    now = now.addSecs(2); // 00:00:01 of the next day
    EXPECT_TRUE(roller.Due());
    EXPECT_EQ(roller.ArchiveDate(), QDate(2026, 1, 5));
    roller.Done();
    EXPECT_FALSE(roller.Due());
    EXPECT_EQ(roller.LastArchiveTime(), now);

    // The clock set back by a day rolls over as well.
    now = QDateTime(QDate(2026, 1, 5), QTime(12, 0));
    EXPECT_TRUE(roller.Due());
    EXPECT_EQ(roller.ArchiveDate(), QDate(2026, 1, 4));
    roller.Done();
    EXPECT_FALSE(roller.Due());

    // Several days at once are one roll-over.
    now = QDateTime(QDate(2026, 1, 9), QTime(8, 0));
    EXPECT_TRUE(roller.Due());
}

} // namespace
