/*
 * Turns the text lines of archive day files back into measurement records in the project's
 * streams. ReloadDay goes through the address book and hands each line of a device's day file to a
 * TLineReader, together with the unit file's entry for it, if there is one. The reader settles
 * date and time first, then takes the numbers from the entry or, failing that, from the text.
 * Without an entry the unit is worked out from the column, the decimals and the size of the value,
 * and marked unknown where that leaves doubt. Lines must be handled in file order, because the
 * unit cursor moves along with them.
 */
#include "DayReload.h"

#include "AddressManager.h"
#include "ArchiveLine.h"
#include "DayFileReader.h"
#include "DayFormat.h"
#include "DeviceKinds.h"
#include "Formatting.h"
#include "Project.h"

#include <QHash>

#include <cmath>
#include <optional>

namespace dayreload {

namespace {

// Counts the characters after the locale's decimal separator: with a comma, "6,40" gives 2 and
// "640" gives 0.
int Decimals(const QString& text, const QLocale& locale) {
    const qsizetype point = text.indexOf(locale.decimalPoint());
    return point < 0 ? 0 : static_cast<int>(text.size() - point - 1);
}

// Status words by their texts, for the lines whose text is not that of status 0.
uint16_t StatusOf(const QString& text, bool values) {
    static const QHash<QString, uint16_t> byText = [] {
        QHash<QString, uint16_t> map;
        // These two go in first, and the loop below adds a word only if its text is new, so where
        // two words share a text the earlier one is what a line reads back as.
        for (const uint16_t word : {kStatusNoAnswer, kStatusLinkError})
            map.insert(StatusWordText(word), word);
        // Each response code alone, and each device status with response code 0.
        for (uint32_t i = 0; i <= 0xFF; ++i)
            for (const uint16_t word :
                 {StatusWord(static_cast<uint8_t>(i), 0), StatusWord(0, static_cast<uint8_t>(i))})
                if (!map.contains(StatusWordText(word)))
                    map.insert(StatusWordText(word), word);
        return map;
    }();
    const auto it = byText.constFind(text);
    if (it != byText.constEnd() && IsSuccess(*it) == values)
        return *it;
    // An unknown text, or one whose word contradicts the presence of values, still gets a status:
    // response code 0 with device status 0x01 if there are values, a link error if not.
    return values ? StatusWord(0, 0x01) : kStatusLinkError;
}

} // namespace

TLineReader::TLineReader(const QLocale& locale, const QDate& fileDate) : fileDate_(fileDate) {
    for (QLocale written : archive::WrittenLocales(locale)) {
        // With group separators allowed, an English locale could read "1,234" as 1234 instead of
        // leaving it to a locale with a decimal comma.
        written.setNumberOptions(QLocale::RejectGroupSeparator);
        locales_.push_back(written);
        const QString format = archiveline::LongTimeFormat(written);
        if (!timeFormats_.contains(format))
            timeFormats_.append(format);
    }
    timeFormats_.append(QStringLiteral("H:mm:ss"));
}

// The reference points into dates_ and holds only until the next call, which may clear the hash or
// move its entries. Texts that no locale reads are kept too, with an empty Locales.
const TLineReader::TDated& TLineReader::DateOf(const QString& text) {
    if (const auto it = dates_.constFind(text); it != dates_.constEnd())
        return *it;
    // A day file has one or two date texts; lines of other days must not grow this for ever.
    if (dates_.size() > 64)
        dates_.clear();
    TDated dated;
    for (size_t i = 0; i < locales_.size(); ++i) {
        // Qt puts a two-digit year in the 1900s by default: 04.11.26 comes out as 1926, and for a
        // file of 2026 the step below adds (2026 - 1926) / 100 * 100 = 100 years.
        QDate date = locales_[i].toDate(text, QLocale::ShortFormat);
        if (!date.isValid())
            continue;
        // A two-digit year of the short format is taken in the file's century.
        if (date.year() < 2000 && fileDate_.isValid())
            date = date.addYears((fileDate_.year() - date.year()) / 100 * 100);
        // The first locale that reads the text decides the date. Others stay candidates for the
        // numbers only if they agree: one that takes 03/04/2026 as 4 March drops out if the first
        // took it as 3 April.
        if (dated.Locales.empty())
            dated.Date = date;
        if (date == dated.Date)
            dated.Locales.push_back(i);
    }
    return *dates_.insert(text, dated);
}

QTime TLineReader::TimeOf(const QString& text) const {
    // The usual "HH:mm:ss" without the format parser.
    if (text.size() == 8 && text[2] == QLatin1Char(':') && text[5] == QLatin1Char(':')) {
        const auto two = [&text](int at) {
            const QChar a = text[at], b = text[at + 1];
            return a.isDigit() && b.isDigit() ? a.digitValue() * 10 + b.digitValue() : -1;
        };
        if (two(0) < 0 || two(3) < 0 || two(6) < 0)
            return {};
        return QTime(two(0), two(3), two(6));
    }
    for (const QString& format : timeFormats_) {
        const QTime time = locales_.front().toTime(text, format);
        if (time.isValid())
            return time;
    }
    return {};
}

bool RecordFromLine(const QStringList& fields, bool lm320, const QDate& fileDate,
                    const QLocale& locale, TMeasItem* record) {
    return TLineReader(locale, fileDate).Read(fields, lm320, record);
}

// On false the record may be partly filled, since time and texts are set before the numbers are
// read, so the caller must discard it.
bool TLineReader::Read(const QStringList& f, bool lm320, TMeasItem* r,
                       const std::optional<unitfile::TEntry>& entry) {
    if (f.size() != archive::kLineFields)
        return false;
    const TDated& dated = DateOf(f[0]);
    const QTime time = TimeOf(f[1]);
    if (dated.Locales.empty() || !time.isValid())
        return false;
    r->Time = QDateTime(dated.Date, time);
    r->StateText = f[6];
    r->Comment = f[7];
    const bool values = !f[2].isEmpty() || !f[3].isEmpty() || !f[4].isEmpty() || !f[5].isEmpty();
    if (!values) {
        // Without values the line cannot stand for a success, so even the text of status 0 becomes
        // a link error here.
        r->Status = f[6] == StatusWordText(0) ? kStatusLinkError : StatusOf(f[6], false);
        if (entry && !IsSuccess(entry->Status))
            r->Status = entry->Status;
        return true;
    }
    // Exactly one of the two value columns must be filled; a line with both, or with only
    // temperature or current, is refused.
    if (f[2].isEmpty() == f[3].isEmpty())
        return false;
    if (entry && IsSuccess(entry->Status)) {
        // The unit file holds what the line rounded or left out. Its entry was written for
        // these very bytes (the key is their hash), so the numbers need no reading.
        r->UnitKind = entry->UnitKind;
        r->Value = entry->Value;
        r->Temperature = entry->Temperature;
        r->Current = entry->Current;
        r->Status = entry->Status;
        return true;
    }
    // The numbers in the format of the line's own locale: the first whose date format reads
    // the date and whose decimal separator reads every number.
    const QString& valueText = f[2].isEmpty() ? f[3] : f[2];
    std::optional<double> value, temperature, current;
    const QLocale* locale = nullptr;
    for (const size_t i : dated.Locales) {
        value = archive::NumberIn(valueText, locales_[i]);
        temperature = archive::NumberIn(f[4], locales_[i]);
        current = archive::NumberIn(f[5], locales_[i]);
        if (value && temperature && current) {
            locale = &locales_[i];
            break;
        }
    }
    if (!locale)
        return false;
    r->Status = f[6] == StatusWordText(0) ? 0 : StatusOf(f[6], true);
    r->Temperature = *temperature;
    r->Current = *current;
    r->Value = *value;
    if (!f[2].isEmpty()) {
        r->UnitKind = 0;
    } else if (!lm320) {
        r->UnitKind = 1;
        r->UnitUnknown = Decimals(f[3], *locale) != 0;
    } else if (Decimals(f[3], *locale) == 2 && InMeasuringRange(2, *value)) {
        r->UnitKind = 2;
        r->UnitUnknown = true;
    } else {
        r->UnitKind = 3;
        // A value in this range is taken as written in a unit a million times smaller: 40 becomes
        // 0.00004 and the unit is marked unknown. From 115 up, or below zero, the number stays as
        // written.
        if (*value >= 0 && *value < 115) {
            r->Value = *value / 1000000.0;
            r->UnitUnknown = true;
        }
    }
    return true;
}

TReport ReloadDay(TProject& project, const TAddressManager& book, const QString& programFolder,
                  const QDate& date, archive::TWrittenRecords& written, const QLocale& locale) {
    TReport report;
    for (int i = 0; i < book.Count(); ++i) {
        const TAddressItem& entry = book.Items(i);
        const QString fileName = archive::DayFileName(programFolder, entry.DeviceNumber, date);
        const bool lm320 = entry.DeviceClass == TDevice_LM_320::Class();
        TLineReader reader(locale, date);
        unitfile::TCursor units(unitfile::FileName(fileName));
        TMeasStream* stream = nullptr;
        const auto take = [&](const QStringList& fields, const QByteArray& bytes) {
            // Every line takes its entry, failures too, so the entries stay in step.
            const std::optional<unitfile::TEntry> unit = units.Take(unitfile::LineKey(bytes));
            // Looked up at the first line, so a device whose day file is absent or has no lines
            // does not get a stream created.
            if (!stream)
                stream = &project.FindOrCreateStream(entry.DeviceNumber);
            auto record = std::make_unique<TMeasItem>();
            if (!reader.Read(fields, lm320, record.get(), unit)) {
                ++report.Unreadable;
                return;
            }
            // Must come before the move below, which leaves record empty.
            report.UnknownUnit += record->UnitUnknown ? 1 : 0;
            written.Add(stream->AppendRecord(std::move(record)));
            ++report.Records;
        };
        int unreadable = 0;
        QString error;
        if (!archive::ForEachDayLine(fileName, take, &unreadable, &error))
            report.Errors.append(error);
        report.Unreadable += unreadable;
    }
    return report;
}

} // namespace dayreload
