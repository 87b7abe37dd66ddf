// The unit file beside a day file and the format a day file keeps: entries and their keys, the
// matching of entries to lines when lines or entries are missing, and appends under a locale
// other than that of the file's first line.
#include "UnitFile.h"
#include "ArchiveLine.h"
#include "Cp1251.h"
#include "DailyArchive.h"
#include "DayFileReader.h"
#include "DayFormat.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cerrno>

namespace {

// The two formats mixed in these tests: kRussian gives 15.12.2026 and 0,305, kC gives 15 Dec 2026
// and 0.261.
const QLocale kRussian(QLocale::Russian, QLocale::Russia);
const QLocale kC = QLocale::c();

// A missing file and an empty one both give empty bytes, so comparing two results proves something
// only where the file is known to have content.
QByteArray ReadAll(const QString& fileName) {
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteAll(const QString& fileName, const QByteArray& bytes) {
    QFile f(fileName);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Sets the default locale (what the program's QLocale() gives) for the test's scope.
struct TDefaultLocale {
    // The default is process-wide. The old one is copied in the initializer, before the body
    // replaces it, and the destructor puts it back even when an ASSERT leaves the test early.
    explicit TDefaultLocale(const QLocale& locale) : before(QLocale()) {
        QLocale::setDefault(locale);
    }
    ~TDefaultLocale() { QLocale::setDefault(before); }
    QLocale before;
};

// 25.34 and 12.289 have more digits than a day file line shows (25,3 and 12,29), so a test can
// tell a value kept in full from one read off the line.
TRecordFields Reading(const QTime& time, uint8_t kind, double value) {
    TRecordFields r;
    r.Time = QDateTime(QDate(2026, 12, 15), time);
    r.UnitKind = kind;
    r.Value = value;
    r.Temperature = 25.34;
    r.Current = 12.289;
    r.StateText = QStringLiteral("Нет ошибок");
    return r;
}

// Keys are stored in unit files, so a hash that gave other values would no longer match the
// entries already on disk.
TEST(UnitFile, KeysAreFnv1a64OfTheLineBytes) {
    // Reference values of the FNV-1a 64-bit hash.
    EXPECT_EQ(unitfile::LineKey(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(unitfile::LineKey("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(unitfile::LineKey("foobar"), 0x85944171f73967e8ull);
    EXPECT_EQ(unitfile::FileName("/a/Архив/0/15_12_2026.csv"), "/a/Архив/0/15_12_2026.units");
}

TEST(UnitFile, EntriesReadBackAndForeignLinesAreNone) {
    // The key has leading zeros, to show it is padded to 16 hex digits. 0.0003021 has no exact
    // binary form, so it is written with 17 significant digits, enough to read back the same
    // double.
    const unitfile::TEntry entry{0x00ab0000000000cdull, 3, 0.0003021, 25.3, 12.289, 0x4000};
    const QByteArray line = unitfile::EntryLine(entry);
    EXPECT_EQ(line.toStdString(),
              "00ab0000000000cd;3;0.00030210000000000002;25.300000000000001;12.289;4000");
    EXPECT_EQ(unitfile::ParseEntry(line), entry);
    // Each line breaks one rule: empty, a field short, a field too many, a key of 14 digits, a
    // kind above 255, nan, a decimal comma, a key that is not hex, a last field of two digits.
    for (const char* bad : {"", "00ab0000000000cd;3;1;2;3", "00ab0000000000cd;3;1;2;3;4000;x",
                            "00ab00000000cd;3;1;2;3;4000", "00ab0000000000cd;300;1;2;3;4000",
                            "00ab0000000000cd;3;nan;2;3;4000", "00ab0000000000cd;3;1,5;2;3;4000",
                            "zzab0000000000cd;3;1;2;3;4000", "00ab0000000000cd;3;1;2;3;40"})
        EXPECT_FALSE(unitfile::ParseEntry(bad)) << bad;
}

TEST(UnitFile, CursorMatchesLinesWhenLinesOrEntriesAreMissing) {
    QTemporaryDir dir;
    const QString file = dir.filePath("1_1_2026.units");
    const auto entry = [](uint64_t key, double value) {
        // Only key and value differ between entries, so the value tells which of two entries with
        // the same key was taken.
        return unitfile::TEntry{key, 3, value, 20, 4, 0};
    };
    // Entry 9 was written for a line whose append failed; line 5 came from an older program.
    QByteArray bytes;
    for (const auto& e :
         {entry(1, 0.1), entry(9, 0.9), entry(2, 0.2), entry(2, 0.22), entry(3, 0.3)})
        bytes += unitfile::EntryLine(e) + "\r\n";
    // Ends without CR LF, like an append cut short; it must not disturb the entries before it.
    bytes += "torn line without its en";
    ASSERT_TRUE(WriteAll(file, bytes));
    unitfile::TCursor cursor(file);
    ASSERT_TRUE(cursor.Exists());
    const struct {
        uint64_t Key;
        double Value; // 0: no entry
    } lines[] = {{1, 0.1}, {5, 0}, {2, 0.2}, {2, 0.22}, {3, 0.3}, {2, 0}, {7, 0}};
    // The order matters, as one cursor serves all the lines. Key 5 finds nothing and must use up
    // nothing, since key 2 then still gets 0.2, past the stray entry 9. Equal keys are served in
    // file order, 0.2 then 0.22, and a third 2 gets none because both are spent.
    for (const auto& line : lines) {
        const auto taken = cursor.Take(line.Key);
        if (line.Value == 0) {
            EXPECT_FALSE(taken) << line.Key;
        } else {
            ASSERT_TRUE(taken) << line.Key;
            EXPECT_EQ(taken->Value, line.Value);
        }
    }
    EXPECT_FALSE(unitfile::TCursor(dir.filePath("missing.units")).Exists());
}

TEST(DayFormat, FileKeepsTheFormatOfItsFirstLine) {
    // The date alone settles some cases: 15.12.2026 on a failure line is enough for Russian.
    // 15/12/2026 is not, so there the decimal comma of a later line decides. With 2000 failure
    // lines of 28 bytes, that comma comes after some 56,000 bytes, so looking only at the start of
    // the file would miss it. With no lines, or a date of unknown form, the running locale stands.
    const struct {
        const char* Name;
        QByteArray FirstLines; // below the header
        QLocale Running;
        QLocale Expected;
    } cases[] = {
        {"new file", "", kC, kC},
        {"Russian file, C run",
         cp1251::Encode("15.12.2026;16:18:50;;0,305;25,3;12,29;Нет ошибок;\r\n"), kC, kRussian},
        {"C file, Russian run", "15 Dec 2026;16:18:54;;0.261;25.3;12.29;x;\r\n", kRussian, kC},
        {"failure line first, then numbers",
         "15/12/2026;16:18:50;;;;;x;\r\n15/12/2026;16:18:51;7,25;;25,3;12,29;x;\r\n", kRussian,
         QLocale(QLocale::French, QLocale::France)},
        {"a morning of failure lines, then numbers",
         QByteArray("15/12/2026;16:18:50;;;;;x;\r\n").repeated(2000) +
             "15/12/2026;16:18:51;7,25;;25,3;12,29;x;\r\n",
         kRussian, QLocale(QLocale::French, QLocale::France)},
        {"failure line only", "15.12.2026;16:18:50;;;;;x;\r\n", kC, kRussian},
        {"unknown format", "2026-12-15;16:18:50;7.25;;25.3;12.29;x;\r\n", kRussian, kRussian},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so that no day file or unit file of the case before is
        // found.
        QTemporaryDir dir;
        const QString file = dir.filePath("15_12_2026.csv");
        ASSERT_TRUE(WriteAll(file, cp1251::Encode(archiveline::Header()) + "\r\n" + c.FirstLines));
        EXPECT_EQ(archive::DayFileLocale(file, c.Running).name(), c.Expected.name()) << c.Name;
        // An appended reading is in that format and the file reads back whole.
        TDefaultLocale running(c.Running);
        QString error;
        // 7.25 has a fraction, so the appended line shows its decimal sign as well as its date
        // format.
        const TRecordFields reading = Reading(QTime(17, 0, 1), 0, 7.25);
        ASSERT_TRUE(archive::AppendRecords(file, archiveline::Header(), {reading}, &error))
            << c.Name << error.toStdString();
        archive::TDayLines lines;
        ASSERT_TRUE(archive::ReadDayFile(file, &lines, &error));
        EXPECT_EQ(lines.Unreadable, 0) << c.Name;
        ASSERT_FALSE(lines.Lines.empty());
        // Compared with the fields in the expected locale, not the running one: in the Russian
        // file under a C run the value must read 7,25.
        EXPECT_EQ(lines.Lines.back(), archiveline::Fields(reading, c.Expected)) << c.Name;
        EXPECT_TRUE(
            ReadAll(file).startsWith(cp1251::Encode(archiveline::Header()) + "\r\n" + c.FirstLines))
            << c.Name;
    }
}

TEST(UnitFile, AppendedRecordsHaveTheirEntriesAndAFailureWritesNoLine) {
    QTemporaryDir dir;
    const QString file = dir.filePath("15_12_2026.csv");
    TDefaultLocale running(kRussian);
    // The last two share the value 2.5 but differ in time and kind, so swapped entries would show.
    const std::vector<TRecordFields> readings{Reading(QTime(9, 0, 0), 3, 0.0003021),
                                              Reading(QTime(9, 1, 0), 3, 2.5),
                                              Reading(QTime(9, 2, 0), 2, 2.5)};
    QString error;
    ASSERT_TRUE(archive::AppendRecords(file, archiveline::Header(), readings, &error));
    // Each line's entry, in order, keyed by the line's bytes.
    std::vector<unitfile::TEntry> entries;
    int unreadable = 0;
    unitfile::TCursor cursor(unitfile::FileName(file));
    ASSERT_TRUE(archive::ForEachDayLine(
        file,
        [&](const QStringList&, const QByteArray& bytes) {
            // The key comes from the line's raw bytes, not its parsed fields. One cursor runs
            // through the whole file, which works because entries stand in the order of their
            // lines.
            const auto entry = cursor.Take(unitfile::LineKey(bytes));
            // Inside the lambda this ASSERT leaves only the lambda, not the test; the size check
            // below then stops the test before the loop indexes a missing entry.
            ASSERT_TRUE(entry) << bytes.toStdString();
            entries.push_back(*entry);
        },
        &unreadable, &error));
    ASSERT_EQ(entries.size(), readings.size());
    for (size_t i = 0; i < readings.size(); ++i) {
        EXPECT_EQ(entries[i].UnitKind, readings[i].UnitKind);
        EXPECT_EQ(entries[i].Value, readings[i].Value);
        EXPECT_EQ(entries[i].Temperature, readings[i].Temperature);
        EXPECT_EQ(entries[i].Current, readings[i].Current);
    }

    // A full disk: the unit file refuses, and the day file is left as it was.
    const QByteArray dayBefore = ReadAll(file);
    const QByteArray unitsBefore = ReadAll(unitfile::FileName(file));
    // Stands in for write(2) on a full disk: nothing is written, -1 is returned and errno says
    // why.
    const fileappend::TWriteCall full = [](int, const void*, size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    EXPECT_FALSE(archive::AppendRecords(file, archiveline::Header(),
                                        {Reading(QTime(9, 3, 0), 0, 7.0)}, &error, full));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ReadAll(file), dayBefore);
    EXPECT_EQ(ReadAll(unitfile::FileName(file)), unitsBefore);
}

// The example of the archive's documentation, byte for byte: a reading of 0,3021 мг/л.
TEST(UnitFile, DocumentedExample) {
    QTemporaryDir dir;
    const QString file = dir.filePath("15_12_2026.csv");
    TDefaultLocale running(kRussian);
    // The line shows this value as 0,302, that is 0.0003021 times 1000, rounded to three decimals.
    // The unit file keeps the value unscaled and unrounded.
    TRecordFields reading = Reading(QTime(9, 0, 0), 3, 0.0003021);
    // Rounds up to 25,0 in the line, which also shows that the trailing zero is kept.
    reading.Temperature = 24.96;
    reading.Current = 7.123;
    QString error;
    ASSERT_TRUE(archive::AppendRecords(file, archiveline::Header(), {reading}, &error));
    EXPECT_EQ(ReadAll(file), cp1251::Encode(archiveline::Header() +
                                            QStringLiteral("\r\n15.12.2026;09:00:00;;0,302;25,0;"
                                                           "7,12;Нет ошибок;\r\n")));
    // The first field is the hash of the day file line, so a change of a single character in that
    // line's format changes this expectation too.
    EXPECT_EQ(ReadAll(unitfile::FileName(file)).toStdString(),
              "02f2d2d6296e2207;3;0.00030210000000000002;24.960000000000001;7.1230000000000002;"
              "0000\r\n");
}

} // namespace
