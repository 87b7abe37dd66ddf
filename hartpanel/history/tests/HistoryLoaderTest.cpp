// Day files of a range read into readings: each kind of line a day file may hold, read or
// counted as skipped; missing days empty; a file that cannot be read named; a cancelled load.
#include "HistoryLoader.h"

#include "ArchiveLine.h"
#include "Cp1251.h"
#include "Formatting.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// The column titles. At the top of a file they are not counted as skipped ("header only" expects
// 0), but the same line further down is one of the 3 skipped in "foreign lines".
const char* const kHeader = "Дата;Время;pH;ЭДС, мВ;T, °C;Выход, мА;Состояние;Примечание\r\n";

// A const char* passed here becomes a QString first, read as UTF-8, and only then Windows-1251
// bytes.
QByteArray Cp(const QString& text) {
    return cp1251::Encode(text);
}

// Makes the device's folder first, since opening a QFile does not create missing folders. The file
// is closed when the function returns, so its bytes are written out before a test calls Load.
// False on a failed open or a short write.
bool Write(const QString& fileName, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(fileName).path());
    QFile f(fileName);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A line written by the program run under LANG=C.
QString CLocaleLine() {
    TRecordFields r;
    r.Time = QDateTime(QDate(2026, 1, 5), QTime(10, 0, 1));
    r.Value = 7.25;
    r.Temperature = 25;
    r.Current = 12.29;
    r.StateText = StatusWordText(0);
    // Built with the archive's own line writer, so the case follows its format. The caller adds
    // the line end.
    return archiveline::Line(r, QLocale::c());
}

// One day file and what loading it must give. LastComment is looked at only when the file yields
// readings.
struct TFileCase {
    const char* Name;
    QByteArray Bytes; // of the day file 5.1.2026 of device 0 (an ЛМ-310)
    int Readings;
    int Skipped;
    int Failures; // readings of failed polls
    QString LastComment;
};

TEST(HistoryLoader, LinesOfADayFile) {
    // A line cut off by a crash or a full disk is the "torn" case: it stops at "7,2", after three
    // of eight fields, and counts as skipped even though its value looks like a number. The "C
    // locale lines" case holds the same line twice and expects 2 readings, so equal times are not
    // merged.
    const std::vector<TFileCase> cases{
        {"plain lines, CR LF",
         Cp(kHeader + QStringLiteral("05.01.2026;10:00:01;7,25;;25,0;12,29;Нет ошибок;\r\n"
                                     "05.01.2026;10:01:01;7,26;;25,0;12,30;Нет ошибок;\r\n")),
         2,
         0,
         0,
         {}},
        {"LF only",
         Cp(kHeader + QStringLiteral("05.01.2026;10:00:01;7,25;;25,0;12,29;Нет ошибок;\n"
                                     "05.01.2026;10:01:01;;-12;25,0;12,29;Нет ошибок;\n")),
         2,
         0,
         0,
         {}},
        {"quoted state and comment",
         Cp(kHeader +
            QStringLiteral("05.01.2026;10:00:01;;;;;\"Нет ответа; линия\";\"до; после\"\r\n")),
         1, 0, 1, QStringLiteral("до; после")},
        {"Windows-1251 comment",
         Cp(kHeader +
            QStringLiteral("05.01.2026;10:00:01;7,25;;25,0;12,29;Нет ошибок;проба №3 ёж\r\n")),
         1, 0, 0, QStringLiteral("проба №3 ёж")},
        {"torn last line",
         Cp(kHeader + QStringLiteral("05.01.2026;10:00:01;7,25;;25,0;12,29;Нет ошибок;\r\n"
                                     "05.01.2026;10:01:01;7,2")),
         1,
         1,
         0,
         {}},
        {"foreign lines",
         Cp(kHeader +
            QStringLiteral("hello world\r\n"
                           "05.01.2026;ten;7,25;;25,0;12,29;Нет ошибок;\r\n"
                           "05.01.2026;10:00:01;7,25;;25,0;12,29;Нет ошибок;\r\n"
                           "Дата;Время;pH;ЭДС, мВ;T, °C;Выход, мА;Состояние;Примечание\r\n")),
         1,
         3,
         0,
         {}},
        {"C locale lines",
         Cp(kHeader + CLocaleLine() + "\r\n" + CLocaleLine() + "\r\n"),
         2,
         0,
         0,
         {}},
        {"empty file", QByteArray(), 0, 0, 0, {}},
        {"header only", Cp(kHeader), 0, 0, 0, {}},
    };
    for (const TFileCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new folder for each case, removed at the end of the pass, so no day file is left for
        // the next case to find.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QDate day(2026, 1, 5);
        ASSERT_TRUE(Write(history::DayFile(dir.path(), 0, day), c.Bytes));
        // Filled by position. From and To are both QDate, so swapping them would still compile.
        // The range here is 4 to 6 January around a single file.
        history::TRequest request{dir.path(),
                                  {{0, false}},
                                  day.addDays(-1),
                                  day.addDays(1),
                                  QLocale(QLocale::Russian, QLocale::Russia)};
        const history::TResult result = history::Load(request);
        EXPECT_TRUE(result.Errors.isEmpty());
        EXPECT_FALSE(result.Cancelled);
        EXPECT_EQ(result.Files, 1); // the days before and after are missing: empty
        // Stops the test on a wrong size, because Series[0] below must exist.
        ASSERT_EQ(result.Series.size(), 1u);
        const history::TSeries& s = result.Series[0];
        EXPECT_EQ(int(s.Readings.size()), c.Readings);
        EXPECT_EQ(result.Skipped, c.Skipped);
        // The quoted case is the one with a failure: its state text, "Нет ответа; линия", must
        // come back as a status that IsSuccess refuses.
        int failures = 0;
        for (const history::TReading& r : s.Readings)
            failures += IsSuccess(r.Status) ? 0 : 1;
        EXPECT_EQ(failures, c.Failures);
        // front() and back() need at least one reading; the empty and header-only files have none.
        if (!s.Readings.empty()) {
            EXPECT_EQ(s.TimeOf(s.Readings.front()).date(), day);
            // Comment is an index into the series' texts. A line without a comment gives the empty
            // text, which equals the {} of the table, as QString compares null and empty as equal.
            EXPECT_EQ(s.TextAt(s.Readings.back().Comment), c.LastComment);
        }
    }
}

// The column and the device kind together decide the unit, and the days of one device join into
// one series in time order.
TEST(HistoryLoader, ValuesUnitsAndOrder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path();
    // An ЛМ-310 (device 2) over two days, an ЛМ-320 (device 7) with a day missing between.
    ASSERT_TRUE(Write(
        history::DayFile(folder, 2, QDate(2026, 3, 1)),
        Cp(kHeader + QStringLiteral("01.03.2026;23:59:00;7,25;;25,0;12,29;Нет ошибок;\r\n"))));
    ASSERT_TRUE(
        Write(history::DayFile(folder, 2, QDate(2026, 3, 2)),
              Cp(kHeader + QStringLiteral("02.03.2026;00:00:00;;-12;24,5;12,00;Нет ошибок;\r\n"))));
    ASSERT_TRUE(
        Write(history::DayFile(folder, 7, QDate(2026, 3, 1)),
              Cp(kHeader + QStringLiteral("01.03.2026;12:00:00;;4,25;20,0;8,00;Нет ошибок;\r\n"))));
    ASSERT_TRUE(Write(
        history::DayFile(folder, 7, QDate(2026, 3, 3)),
        Cp(kHeader + QStringLiteral("03.03.2026;12:00:00;;250,0;20,0;8,00;Нет ошибок;\r\n"))));
    // Device 7 is listed before device 2, so sorting the results by number would fail the checks
    // below.
    history::TRequest request{folder,
                              {{7, true}, {2, false}},
                              QDate(2026, 3, 1),
                              QDate(2026, 3, 3),
                              QLocale(QLocale::Russian, QLocale::Russia)};
    const history::TResult result = history::Load(request);
    ASSERT_EQ(result.Series.size(), 2u);
    // Two devices over three days make six possible files. Device 7 has none for 2 March and
    // device 2 none for 3 March, which leaves 4.
    EXPECT_EQ(result.Files, 4);
    const history::TSeries& lm320 = result.Series[0];
    const history::TSeries& lm310 = result.Series[1];
    EXPECT_EQ(lm320.DeviceNumber, 7);
    ASSERT_EQ(lm320.Readings.size(), 2u);
    // The reload rule: "4,25" is taken as pNa (a guess), "250,0" as a concentration in g/l.
    EXPECT_EQ(lm320.Readings[0].UnitKind, 2);
    EXPECT_TRUE(lm320.Readings[0].UnitUnknown);
    EXPECT_EQ(lm320.Readings[1].UnitKind, 3);
    EXPECT_DOUBLE_EQ(lm320.Readings[1].Value, 250.0);
    ASSERT_EQ(lm310.Readings.size(), 2u);
    // For device 2 the filled column gives the unit: "7,25" in the third column is pH (0), "-12"
    // in the fourth is mV (1). Device 7 has its values in that same fourth column, but with Lm320
    // set they are read as pNa or g/l.
    EXPECT_EQ(lm310.Readings[0].UnitKind, 0);
    EXPECT_DOUBLE_EQ(lm310.Readings[0].Value, 7.25);
    EXPECT_EQ(lm310.Readings[1].UnitKind, 1);
    EXPECT_DOUBLE_EQ(lm310.Readings[1].Value, -12.0);
    EXPECT_DOUBLE_EQ(lm310.Readings[1].Temperature, 24.5);
    EXPECT_LT(lm310.Readings[0].TimeMs, lm310.Readings[1].TimeMs);
    // From 23:59:00 on 1 March to 00:00:00 on 2 March is one minute, 60000 ms, across two files.
    EXPECT_EQ(lm310.Readings[1].TimeMs - lm310.Readings[0].TimeMs, 60000);
}

// An unreadable file costs only its own day: the load goes on and the next day's reading arrives.
TEST(HistoryLoader, UnreadableFileNamedOthersRead) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDate day(2026, 2, 10);
    // A folder where a day file should be cannot be read as one.
    QDir().mkpath(history::DayFile(dir.path(), 0, day));
    ASSERT_TRUE(Write(
        history::DayFile(dir.path(), 0, day.addDays(1)),
        Cp(kHeader + QStringLiteral("11.02.2026;10:00:01;7,25;;25,0;12,29;Нет ошибок;\r\n"))));
    history::TRequest request{
        dir.path(), {{0, false}}, day, day.addDays(1), QLocale(QLocale::Russian)};
    const history::TResult result = history::Load(request);
    ASSERT_EQ(result.Errors.size(), 1);
    // Only the file name is looked for, so the rest of the message may change. Day and month carry
    // no leading zeros: 10 February gives 10_2.
    EXPECT_TRUE(result.Errors[0].contains("10_2_2026.csv")) << result.Errors[0].toStdString();
    ASSERT_EQ(result.Series.size(), 1u);
    EXPECT_EQ(result.Series[0].Readings.size(), 1u);
}

TEST(HistoryLoader, CancelledLoadHoldsNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDate day(2026, 2, 10);
    ASSERT_TRUE(Write(
        history::DayFile(dir.path(), 0, day),
        Cp(kHeader + QStringLiteral("10.02.2026;10:00:01;7,25;;25,0;12,29;Нет ошибок;\r\n"))));
    // Already set when Load starts, so the load must stop although a good file is waiting. Load
    // gets a pointer to it, so it has to live until Load returns.
    std::atomic<bool> cancel{true};
    history::TRequest request{dir.path(), {{0, false}}, day, day, QLocale(QLocale::Russian)};
    const history::TResult result = history::Load(request, &cancel);
    EXPECT_TRUE(result.Cancelled);
    // No series at all, rather than an empty one per device: a caller must check Cancelled before
    // indexing by device.
    EXPECT_TRUE(result.Series.empty());
}

TEST(HistoryLoader, ArchiveFolderOfAProgramFolderOrItself) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The same folder is asked about twice. It comes back itself while it has no "Архив", and the
    // subfolder is returned once it exists, so the answer must follow the disk at each call.
    EXPECT_EQ(history::ArchiveFolderOf(dir.path()), QDir(dir.path()).path());
    QDir(dir.path()).mkdir(QStringLiteral("Архив"));
    EXPECT_EQ(history::ArchiveFolderOf(dir.path()),
              QDir(dir.path()).filePath(QStringLiteral("Архив")));
}

// Times go in as milliseconds and the threshold comes out in seconds.
TEST(HistoryLoader, GapThresholdIsAFewUsualSteps) {
    std::vector<history::TReading> readings;
    for (int i = 0; i < 10; ++i)
        readings.push_back({.TimeMs = i * 60000});
    readings.push_back({.TimeMs = 8 * 3600 * 1000}); // an outage does not move the median
    // Nine intervals of 60 s and one of 28260 s have a median of 60 s, and the default 3 periods
    // make 180. A mean would be 2880 s and give 8640, hiding real breaks.
    EXPECT_DOUBLE_EQ(history::GapThreshold(readings), 180.0);
    // One reading has no interval to measure, hence 0.
    EXPECT_DOUBLE_EQ(history::GapThreshold({readings.front()}), 0.0);
}

} // namespace
