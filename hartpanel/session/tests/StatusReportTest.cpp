// The status of a line told from its files while the program that keeps them runs: a folder
// written as the program writes it (address book, day files with and without unit files, the
// journal), read without a change to any file and without the journal's lock.
#include "StatusReport.h"

#include "AddressManager.h"
#include "ArchiveLine.h"
#include "Cp1251.h"
#include "DailyArchive.h"
#include "DeviceKinds.h"
#include "DeviceRegistry.h"
#include "Formatting.h"
#include "Journal.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

namespace {

const QDate kToday(2026, 3, 10);
const QDate kYesterday = kToday.addDays(-1);
const QLocale kRussian(QLocale::Russian, QLocale::Russia);

TRecordFields Reading(const QDate& date, QTime time, uint8_t kind, double value) {
    TRecordFields r;
    r.Time = QDateTime(date, time);
    r.UnitKind = kind;
    r.Value = value;
    r.Temperature = 25;
    r.Current = 12;
    r.StateText = StatusWordText(0);
    return r;
}

TRecordFields Failure(const QDate& date, QTime time, uint16_t status = kStatusNoAnswer) {
    TRecordFields r;
    r.Time = QDateTime(date, time);
    r.Status = status;
    r.StateText = StatusWordText(status);
    return r;
}

journal::TRecord JournalRecord(int device, const TRecordFields& f) {
    journal::TRecord r;
    r.Device = device;
    r.Time = f.Time;
    r.Status = f.Status;
    r.UnitKind = f.UnitKind;
    r.Value = f.Value;
    r.Temperature = f.Temperature;
    r.Current = f.Current;
    r.StateText = f.StateText;
    r.Comment = f.Comment;
    return r;
}

// Every file of the folder with its bytes and its time of change.
std::map<QString, std::pair<QByteArray, QDateTime>> Snapshot(const QString& folder) {
    std::map<QString, std::pair<QByteArray, QDateTime>> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        files[path] = {file.readAll(), QFileInfo(path).lastModified()};
    }
    return files;
}

class StatusReport : public testing::Test {
protected:
    QTemporaryDir folder;
    TDeviceRegistry registry;
    std::unique_ptr<TAddressManager> book;
    // The members start in this order: the folder before its journal.
    journal::TJournal journal{statusreport::JournalFileName(folder.path())};
    const QLocale previousLocale;

    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // New day files take the running locale's format.
        QLocale::setDefault(kRussian);
        RegisterAnalyserKinds(registry);
        book = std::make_unique<TAddressManager>(registry);
    }
    void TearDown() override { QLocale::setDefault(previousLocale); }

    void SaveBook() { book->SaveToFile(folder.filePath(QStringLiteral("devaddr.adr"))); }
    QString DayFile(int device, const QDate& date) const {
        return archive::DayFileName(folder.path(), device, date);
    }
    // As the archive writes them: each line in the file's format, its unit entry first.
    void Archive(int device, const QDate& date, const std::vector<TRecordFields>& records) {
        QString error;
        ASSERT_TRUE(
            archive::AppendRecords(DayFile(device, date), archiveline::Header(), records, &error))
            << error.toStdString();
    }
    // Lines as a version of the program that kept no unit files wrote them.
    void ArchiveLines(int device, const QDate& date, const QStringList& lines) {
        QString error;
        ASSERT_TRUE(
            archive::AppendLines(DayFile(device, date), archiveline::Header(), lines, &error))
            << error.toStdString();
    }
    uint64_t Journal(int device, const TRecordFields& record) {
        uint64_t id = 0;
        QString error;
        EXPECT_TRUE(journal.Add(JournalRecord(device, record), &id, &error)) << error.toStdString();
        return id;
    }
    QStringList Lines() const { return statusreport::StatusLines(folder.path(), kToday, kRussian); }
};

TEST_F(StatusReport, LastReadingAndFailedPollsOfEachDevice) {
    book->SetItem(1, QStringLiteral("ЛМ-310"), QStringLiteral("0A0001"), QStringLiteral("Котёл 1"));
    book->SetItem(2, QStringLiteral("ЛМ-320"), QStringLiteral("0A0002"), QString());
    book->SetItem(3, QStringLiteral("ЛМ-310"), QStringLiteral("0A0003"), QStringLiteral("Резерв"));
    book->SetItem(4, QStringLiteral("ЛМ-320"), QStringLiteral("0A0004"),
                  QStringLiteral("Питательная вода"));
    book->SetItem(5, QStringLiteral("ЛМ-310"), QStringLiteral("0A0005"),
                  QStringLiteral("Конденсат"));
    SaveBook();

    // 1: the day file's readings, then newer ones in the journal.
    Archive(1, kToday,
            {Reading(kToday, QTime(9, 0), 0, 7.02), Failure(kToday, QTime(9, 10)),
             Reading(kToday, QTime(9, 20), 0, 7.05)});
    Journal(1, Failure(kToday, QTime(10, 0), kStatusLinkError));
    Journal(1, Reading(kToday, QTime(10, 5, 30), 0, 7.114));
    // 2: a concentration read back from an old line (no unit file) shows in мкг/л as in the
    // table; a refused poll (response code) is a failure, a device status bit is not.
    ArchiveLines(2, kToday,
                 {"10.03.2026;08:00:00;;4,12;25,0;12,00;Нет ошибок;",
                  "10.03.2026;08:30:00;;;;;" + StatusWordText(StatusWord(0x10, 0)) + ";"});
    Archive(2, kToday, {Reading(kToday, QTime(11, 0), 3, 0.0000503)});
    Journal(2, Failure(kYesterday, QTime(23, 59, 59)));
    TRecordFields flagged = Reading(kToday, QTime(11, 30), 2, 5.2);
    flagged.Status = StatusWord(0, 0x40);
    Journal(2, flagged);
    // 3: yesterday only, and a failure today.
    Archive(3, kYesterday, {Reading(kYesterday, QTime(18, 0), 0, 6.5)});
    Journal(3, Failure(kToday, QTime(0, 0, 5)));
    // 4: a reading taken and deleted, a failure whose line is in the day file already and
    // waits in the journal for the outbox only.
    const uint64_t deleted = Journal(4, Reading(kToday, QTime(12, 0), 2, 6.0));
    QString error;
    ASSERT_TRUE(journal.Remove({deleted}, &error)) << error.toStdString();
    const TRecordFields archivedFailure = Failure(kToday, QTime(12, 5));
    Archive(4, kToday, {archivedFailure});
    journal::TRecord kept = JournalRecord(4, archivedFailure);
    kept.Archived = true;
    journal.Keep(1000, kept);
    // 5: a run killed after the archive took its records and before the journal let them go:
    // the lines are at the end of the day file and the records still in the journal.
    const std::vector<TRecordFields> killed = {Reading(kToday, QTime(13, 0), 1, -120),
                                               Failure(kToday, QTime(13, 1))};
    Journal(5, killed[0]);
    Journal(5, killed[1]);
    Archive(5, kToday, killed);
    Journal(5, Failure(kToday, QTime(13, 2)));
    // A device the book does not list.
    Journal(9, Reading(kToday, QTime(14, 0), 0, 8.0));

    const QStringList expected = {
        "Прибор 1, ЛМ-310, «Котёл 1»: 7,11 pH в 10:05:30; неудачных опросов за сегодня: 2",
        "Прибор 2, ЛМ-320: 5,20 pNa в 11:30:00; неудачных опросов за сегодня: 1",
        "Прибор 3, ЛМ-310, «Резерв»: нет показаний за сегодня; неудачных опросов за сегодня: 1",
        "Прибор 4, ЛМ-320, «Питательная вода»: нет показаний за сегодня; неудачных опросов за "
        "сегодня: 1",
        "Прибор 5, ЛМ-310, «Конденсат»: -120 мВ в 13:00:00; неудачных опросов за сегодня: 2",
    };
    // The journal as the running program leaves it, with the A line of device 4's record.
    ASSERT_TRUE(journal.Rewrite(&error)) << error.toStdString();
    EXPECT_EQ(Lines(), expected);
}

TEST_F(StatusReport, ConcentrationInMicrogramsAsTheTableShowsIt) {
    book->SetItem(2, QStringLiteral("ЛМ-320"), QStringLiteral("0A0002"), QString());
    SaveBook();
    const struct {
        double value; // г/л
        const char* text;
    } cases[] = {
        {0.0000503, "50,3 мкг/л"},
        {0.0042, "4200,0 мкг/л"},
        {1.5, "1500000,0 мкг/л"},
    };
    int minute = 0;
    for (const auto& c : cases) {
        Journal(2, Reading(kToday, QTime(15, ++minute), 3, c.value));
        EXPECT_EQ(Lines().value(0),
                  QStringLiteral("Прибор 2, ЛМ-320: %1 в 15:%2:00; неудачных опросов за сегодня: 0")
                      .arg(QString::fromUtf8(c.text))
                      .arg(minute, 2, 10, QLatin1Char('0')));
    }
}

// The running program holds the journal's lock and may be writing a line: the report reads what
// stands, passes over the line being written, and changes no file.
TEST_F(StatusReport, ReadsWithoutTheLockAndChangesNothing) {
    book->SetItem(1, QStringLiteral("ЛМ-310"), QStringLiteral("0A0001"), QStringLiteral("Котёл 1"));
    SaveBook();
    Archive(1, kToday, {Reading(kToday, QTime(9, 0), 0, 7.02)});
    Journal(1, Reading(kToday, QTime(9, 30), 0, 7.3));
    QFile journalFile(statusreport::JournalFileName(folder.path()));
    ASSERT_TRUE(journalFile.open(QIODevice::Append));
    const QByteArray torn =
        journal::RecordLine(77, JournalRecord(1, Reading(kToday, QTime(9, 45), 0, 9.9)));
    ASSERT_TRUE(journalFile.write(torn.left(torn.size() / 2)) > 0);
    journalFile.close();

    journal::TFolderLock runningProgram;
    ASSERT_TRUE(runningProgram.TryLock(folder.path()));
    const auto before = Snapshot(folder.path());
    EXPECT_EQ(Lines(), QStringList{"Прибор 1, ЛМ-310, «Котёл 1»: 7,30 pH в 09:30:00; неудачных "
                                   "опросов за сегодня: 0"});
    EXPECT_EQ(Snapshot(folder.path()), before);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{"devaddr.adr", "hartpanel-journal.txt", "Архив"}));
}

TEST_F(StatusReport, FilesThatCannotBeRead) {
    // No address book: nothing to report on.
    EXPECT_EQ(Lines(), QStringList{QStringLiteral("В папке %1 нет адресной книги devaddr.adr: "
                                                  "приборы не заданы.")
                                       .arg(folder.path())});

    // A book cut off in its second entry: the first is reported, and the damage.
    book->SetItem(1, QStringLiteral("ЛМ-310"), QStringLiteral("0A0001"), QString());
    book->SetItem(2, QStringLiteral("ЛМ-310"), QStringLiteral("0A0002"), QString());
    const QByteArray bytes = book->SaveToBytes();
    const QString bookFile = folder.filePath(QStringLiteral("devaddr.adr"));
    QFile file(bookFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes.left(bytes.size() - 3)), bytes.size() - 3);
    file.close();
    // A journal that cannot be read: a folder in its place.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("hartpanel-journal.txt")));
    const QStringList lines = Lines();
    ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], "Прибор 1, ЛМ-310: нет показаний за сегодня; неудачных опросов за "
                        "сегодня: 0");
    EXPECT_EQ(lines[1], QStringLiteral("Адресная книга %1 повреждена: показаны приборы до "
                                       "повреждения.")
                            .arg(bookFile))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith("Не удалось прочитать журнал ")) << lines[2].toStdString();
}

} // namespace
