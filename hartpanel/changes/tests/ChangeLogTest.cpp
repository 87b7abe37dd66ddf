// The change record's files: appended whole in Windows-1251 below one header, read back by
// device and date range, and a disk that refuses the bytes leaves the file as it was and says
// so.
#include "ChangeLog.h"
#include "Cp1251.h"
#include "FileTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using changes::TChangeRecord;
using changes::TOutcome;

// The time is on a whole second because the file keeps no finer part. The record's device is 1
// whatever file it goes to.
TChangeRecord At(const QDate& day, const QString& setting, TOutcome outcome = TOutcome::Answered) {
    return {QDateTime(day, QTime(10, 0)), "operator", 1, "0A1B2C", setting, "1", "2", outcome, ""};
}

TEST(ChangeLog, FileNameBesideTheArchive) {
    EXPECT_EQ(changes::FileName("/data", 4), "/data/Журнал изменений/4.csv");
}

// Two calls on purpose: the first creates the file with its header, the second must add its two
// lines without another header.
TEST(ChangeLog, AppendsBelowOneHeaderInWindows1251) {
    QTemporaryDir dir;
    QString error;
    const QDate day(2026, 12, 18);
    ASSERT_TRUE(changes::Append(dir.path(), 1, {At(day, "Усреднение")}, &error))
        << error.toStdString();
    ASSERT_TRUE(
        changes::Append(dir.path(), 1, {At(day, "Выход"), At(day, "Нижний предел")}, &error));
    const QByteArray bytes = filetest::ReadAll(changes::FileName(dir.path(), 1));
    // Splitting at LF leaves the CR at the end of each line, which is how the checks below see
    // that the ends are CR LF.
    const QList<QByteArray> lines = bytes.split('\n');
    ASSERT_EQ(lines.size(), 5); // header, three records, the empty rest after the last end
    EXPECT_EQ(lines[0], cp1251::Encode(changes::Header()) + "\r");
    EXPECT_TRUE(lines[1].contains(cp1251::Encode("Усреднение")));
    EXPECT_TRUE(lines[3].endsWith("\r"));
    EXPECT_EQ(lines[4], "");
    // Another device has a file of its own.
    EXPECT_FALSE(QFile::exists(changes::FileName(dir.path(), 0)));
}

TEST(ChangeLog, ReadsTheDaysAsked) {
    QTemporaryDir dir;
    QString error;
    const QDate d1(2026, 12, 16), d2(2026, 12, 17), d3(2026, 12, 18);
    // The records hold device 1 but go to the file of device 2 and are expected back from it: the
    // argument chooses the file, not the record's own number.
    ASSERT_TRUE(changes::Append(dir.path(), 2,
                                {At(d1, "a"), At(d2, "b"), At(d2, "c", TOutcome::Refused),
                                 At(d3, "d", TOutcome::OtherMaster)},
                                &error));
    // A default QDate is null and leaves its end open. The range d2 to d2 must give both records
    // of that day, which shows that both ends are included, and a range after the last record must
    // succeed with an empty list.
    const struct {
        QDate From, To;
        QStringList Settings;
    } cases[] = {
        {{}, {}, {"a", "b", "c", "d"}}, {d2, d2, {"b", "c"}},
        {d2, {}, {"b", "c", "d"}},      {{}, d1, {"a"}},
        {d3.addDays(1), {}, {}},
    };
    for (const auto& c : cases) {
        changes::TChangeLines lines;
        ASSERT_TRUE(changes::Read(dir.path(), 2, c.From, c.To, &lines, &error));
        QStringList settings;
        for (const TChangeRecord& r : lines.Records)
            settings << r.Setting;
        EXPECT_EQ(settings, c.Settings) << c.From.toString().toStdString();
        EXPECT_EQ(lines.Unreadable, 0);
    }
}

TEST(ChangeLog, MissingFileHasNoRecordsAndForeignLinesAreCounted) {
    QTemporaryDir dir;
    changes::TChangeLines lines;
    QString error;
    // A device without a file is a successful read with no records, not an error.
    ASSERT_TRUE(changes::Read(dir.path(), 7, {}, {}, &lines, &error));
    EXPECT_TRUE(lines.Records.empty());

    // Three lines of different kinds: the header, a line of one field that cannot be a record, and
    // a good record that ends in a bare LF. Only the middle one may count as unreadable, so the
    // header has to be passed over without being counted, and the missing CR must not spoil the
    // last field of the record.
    const QByteArray bytes = cp1251::Encode(changes::Header()) + "\r\n" + "мусор\r\n" +
                             cp1251::Encode(changes::Line(At(QDate(2026, 1, 2), "Усреднение"))) +
                             "\n";
    const changes::TChangeLines parsed = changes::Parse(bytes);
    ASSERT_EQ(parsed.Records.size(), 1u);
    EXPECT_EQ(parsed.Records[0].Setting, "Усреднение");
    EXPECT_EQ(parsed.Unreadable, 1);
}

TEST(ChangeLog, FullDiskLeavesTheFileAsItWasAndSaysSo) {
    QTemporaryDir dir;
    QString error;
    const QDate day(2026, 12, 18);
    ASSERT_TRUE(changes::Append(dir.path(), 1, {At(day, "Усреднение")}, &error));
    const QString file = changes::FileName(dir.path(), 1);
    const QByteArray before = filetest::ReadAll(file);
    // Each limit has the write fail at another point, the first before any byte is taken. The file
    // is compared with the same `before` every time, so a remnant of one round would fail the
    // later rounds too.
    for (size_t limit : {size_t(0), size_t(5), size_t(60)}) {
        // Cleared so that the message checked below comes from this round and not from the one
        // before.
        error.clear();
        EXPECT_FALSE(changes::Append(dir.path(), 1, {At(day, "Выход"), At(day, "Нижний предел")},
                                     &error, filetest::FailingAfter(limit, 7)));
        // The operator has to learn both which device's record was not written and the cause, so
        // the message is checked for the number and for the system's error name.
        EXPECT_TRUE(error.startsWith("Журнал изменений прибора 1 не записан"))
            << error.toStdString();
        EXPECT_TRUE(error.contains("ENOSPC")) << error.toStdString();
        EXPECT_EQ(filetest::ReadAll(file), before) << limit;
    }
}

} // namespace
