#include "StatusReport.h"

#include "AddressManager.h"
#include "ArchiveLine.h"
#include "Cp1251.h"
#include "DailyArchive.h"
#include "DayFileReader.h"
#include "DayFormat.h"
#include "DayReload.h"
#include "DeviceKinds.h"
#include "DeviceRegistry.h"
#include "Errors.h"
#include "Formatting.h"
#include "Journal.h"
#include "JournalReplay.h"
#include "MeasItem.h"
#include "RecordJournal.h"
#include "UnitFile.h"

#include <QDir>
#include <QFile>

#include <map>
#include <optional>
#include <vector>

namespace statusreport {

namespace {

// What counts of one device's day.
struct TDay {
    std::optional<TRecordFields> Last; // the newest reading
    int Failed = 0;

    void Take(const TRecordFields& record) {
        if (!IsSuccess(record.Status)) {
            ++Failed;
            return;
        }
        // Equal times: the later record (the journal's come after the day file's).
        if (!Last || record.Time >= Last->Time)
            Last = record;
    }
};

// The value as the measurement table shows it, with its unit: a concentration in мкг/л
// whatever its decade, the other kinds in their own unit.
QString ValueText(const TRecordFields& r, const QLocale& locale) {
    if (r.UnitKind == 3)
        return FixedText(r.Value * 1000000.0, 1, locale) + QStringLiteral(" мкг/л");
    const QString unit = UnitText(r.UnitKind, r.Value);
    const QString value = FormatValue(r.UnitKind, r.Value, locale);
    return unit.isEmpty() ? value : value + QLatin1Char(' ') + unit;
}

QString DeviceLine(const TAddressItem& entry, const TDay& day, const QLocale& locale) {
    QString line = QStringLiteral("Прибор %1").arg(entry.DeviceNumber);
    if (!entry.KindName.isEmpty())
        line += QStringLiteral(", ") + entry.KindName;
    if (!entry.Comment.isEmpty())
        line += QStringLiteral(", «%1»").arg(entry.Comment);
    line += QStringLiteral(": ");
    if (day.Last)
        line += QStringLiteral("%1 в %2").arg(ValueText(*day.Last, locale),
                                              archiveline::TimeText(day.Last->Time, locale));
    else
        line += QStringLiteral("нет показаний за сегодня");
    line += QStringLiteral("; неудачных опросов за сегодня: %1").arg(day.Failed);
    return line;
}

// The day file's records of the device (with their unit entries).
void ReadDayFile(const QString& fileName, bool lm320, const QDate& today, const QLocale& locale,
                 TDay& day, QStringList& problems) {
    dayreload::TLineReader reader(locale, today);
    unitfile::TCursor units(unitfile::FileName(fileName));
    const auto take = [&](const QStringList& fields, const QByteArray& bytes) {
        // Every line takes its entry, failures too, so the entries stay in step.
        const std::optional<unitfile::TEntry> unit = units.Take(unitfile::LineKey(bytes));
        TMeasItem record;
        if (reader.Read(fields, lm320, &record, unit) && record.Time.date() == today)
            day.Take(FieldsOf(record));
    };
    int unreadable = 0;
    QString error;
    if (!archive::ForEachDayLine(fileName, take, &unreadable, &error))
        problems.append(error);
}

// The journal's records of the day that the archive has not taken, by device, oldest first.
std::map<int, std::vector<TRecordFields>>
JournalRecords(const QString& fileName, const QDate& today, QStringList& problems) {
    std::map<int, std::vector<TRecordFields>> byDevice;
    journal::TJournal journal(fileName);
    journal::TContent content;
    QString error;
    if (!journal.Load(&content, &error)) {
        problems.append(error);
        return byDevice;
    }
    for (const auto& [id, record] : content.Records)
        // An A line: its line is in the day file already.
        if (!record.Archived && record.Time.date() == today)
            byDevice[record.Device].push_back(FieldsOf(record));
    return byDevice;
}

} // namespace

QString JournalFileName(const QString& filesFolder) {
    return TRecordJournal::FileIn(filesFolder);
}

QStringList StatusLines(const QString& filesFolder, const QDate& today, const QLocale& locale) {
    QStringList lines;
    QStringList problems;
    TDeviceRegistry registry;
    RegisterAnalyserKinds(registry);
    TAddressManager book(registry);
    const QString bookFile = QDir(filesFolder).filePath(QStringLiteral("devaddr.adr"));
    if (!QFile::exists(bookFile))
        return {QStringLiteral("В папке %1 нет адресной книги devaddr.adr: приборы не заданы.")
                    .arg(QDir::toNativeSeparators(filesFolder))};
    try {
        book.LoadFromFile(bookFile);
    } catch (const EReadError&) {
        // The entries read before the damage stay.
        problems.append(
            QStringLiteral("Адресная книга %1 повреждена: показаны приборы до повреждения.")
                .arg(bookFile));
    } catch (const EHartError&) {
        problems.append(QStringLiteral("Не удалось прочитать адресную книгу %1.").arg(bookFile));
    }

    // The journal before the day files: records the archive takes in between are then at the
    // day file's end and still in what was read of the journal, where they are found once.
    // The other order could miss them in both.
    const auto journalled = JournalRecords(JournalFileName(filesFolder), today, problems);
    for (int i = 0; i < book.Count(); ++i) {
        const TAddressItem& entry = book.Items(i);
        const QString dayFile = archive::DayFileName(filesFolder, entry.DeviceNumber, today);
        TDay day;
        ReadDayFile(dayFile, entry.DeviceClass == TDevice_LM_320::Class(), today, locale, day,
                    problems);
        if (const auto it = journalled.find(entry.DeviceNumber); it != journalled.end()) {
            const std::vector<TRecordFields>& records = it->second;
            // Lines a run left in the day file before the journal let go of their records.
            const QLocale fileLocale = archive::DayFileLocale(dayFile, locale);
            const size_t there =
                journalreplay::LinesAlreadyThere(dayFile, records.size(), [&](size_t index) {
                    return cp1251::Encode(archiveline::Line(records[index], fileLocale)) + "\r\n";
                });
            for (size_t k = there; k < records.size(); ++k)
                day.Take(records[k]);
        }
        lines.append(DeviceLine(entry, day, locale));
    }
    return lines + problems;
}

} // namespace statusreport
