#include "DayReload.h"

#include "AddressManager.h"
#include "DayFileReader.h"
#include "DeviceKinds.h"
#include "Formatting.h"
#include "Project.h"

#include <QHash>

#include <cmath>
#include <optional>

namespace dayreload {

namespace {

std::optional<double> Number(const QString& text, const QLocale& locale) {
    bool ok = false;
    double value = locale.toDouble(text, &ok);
    if (!ok)
        value = QLocale::c().toDouble(text, &ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

int Decimals(const QString& text, const QLocale& locale) {
    const qsizetype point = text.indexOf(locale.decimalPoint());
    return point < 0 ? 0 : static_cast<int>(text.size() - point - 1);
}

// Status words by their texts, for the lines whose text is not that of status 0.
uint16_t StatusOf(const QString& text, bool values) {
    static const QHash<QString, uint16_t> byText = [] {
        QHash<QString, uint16_t> map;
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
    return values ? StatusWord(0, 0x01) : kStatusLinkError;
}

} // namespace

TLineReader::TLineReader(const QLocale& locale, const QDate& fileDate)
    : locale_(locale), fileDate_(fileDate) {
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    timeFormats_ = {format.trimmed(), QStringLiteral("HH:mm:ss"), QStringLiteral("H:mm:ss")};
}

QDate TLineReader::DateOf(const QString& text) {
    if (text == lastDateText_)
        return lastDate_;
    QDate date = locale_.toDate(text, QLocale::ShortFormat);
    if (!date.isValid())
        date = QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
    // A two-digit year of the short format is taken in the file's century.
    if (date.isValid() && date.year() < 2000 && fileDate_.isValid())
        date = date.addYears((fileDate_.year() - date.year()) / 100 * 100);
    lastDateText_ = text;
    lastDate_ = date;
    return date;
}

QTime TLineReader::TimeOf(const QString& text) const {
    // The usual "HH:mm:ss" without the format parser.
    if (timeFormats_.first() == QLatin1String("HH:mm:ss") && text.size() == 8 &&
        text[2] == QLatin1Char(':') && text[5] == QLatin1Char(':')) {
        const auto two = [&text](int at) {
            const QChar a = text[at], b = text[at + 1];
            return a.isDigit() && b.isDigit() ? a.digitValue() * 10 + b.digitValue() : -1;
        };
        if (two(0) < 0 || two(3) < 0 || two(6) < 0)
            return {};
        return QTime(two(0), two(3), two(6));
    }
    for (const QString& format : timeFormats_) {
        const QTime time = locale_.toTime(text, format);
        if (time.isValid())
            return time;
    }
    return {};
}

bool RecordFromLine(const QStringList& fields, bool lm320, const QDate& fileDate,
                    const QLocale& locale, TMeasItem* record) {
    return TLineReader(locale, fileDate).Read(fields, lm320, record);
}

bool TLineReader::Read(const QStringList& f, bool lm320, TMeasItem* r) {
    const QLocale& locale = locale_;
    if (f.size() != archive::kLineFields)
        return false;
    const QDate date = DateOf(f[0]);
    const QTime time = TimeOf(f[1]);
    if (!date.isValid() || !time.isValid())
        return false;
    r->Time = QDateTime(date, time);
    r->StateText = f[6];
    r->Comment = f[7];
    const bool values = !f[2].isEmpty() || !f[3].isEmpty() || !f[4].isEmpty() || !f[5].isEmpty();
    if (!values) {
        r->Status = f[6] == StatusWordText(0) ? kStatusLinkError : StatusOf(f[6], false);
        return true;
    }
    const auto temperature = Number(f[4], locale);
    const auto current = Number(f[5], locale);
    if (!temperature || !current || f[2].isEmpty() == f[3].isEmpty())
        return false;
    r->Temperature = *temperature;
    r->Current = *current;
    if (!f[2].isEmpty()) {
        const auto value = Number(f[2], locale);
        if (!value)
            return false;
        r->UnitKind = 0;
        r->Value = *value;
    } else {
        const auto value = Number(f[3], locale);
        if (!value)
            return false;
        r->Value = *value;
        if (!lm320) {
            r->UnitKind = 1;
        } else if (Decimals(f[3], locale) == 2 && InMeasuringRange(2, *value)) {
            r->UnitKind = 2;
        } else {
            r->UnitKind = 3;
            if (*value >= 0 && *value < 115)
                r->Value = *value / 1000000.0;
        }
    }
    r->Status = f[6] == StatusWordText(0) ? 0 : StatusOf(f[6], true);
    return true;
}

TReport ReloadDay(TProject& project, const TAddressManager& book, const QString& programFolder,
                  const QDate& date, archive::TWrittenRecords& written, const QLocale& locale) {
    TReport report;
    for (int i = 0; i < book.Count(); ++i) {
        const TAddressItem& entry = book.Items(i);
        archive::TDayLines lines;
        QString error;
        if (!archive::ReadDayFile(archive::DayFileName(programFolder, entry.DeviceNumber, date),
                                  &lines, &error)) {
            report.Errors.append(error);
            continue;
        }
        report.Unreadable += lines.Unreadable;
        if (lines.Lines.empty())
            continue;
        const bool lm320 = entry.DeviceClass == TDevice_LM_320::Class();
        TLineReader reader(locale, date);
        TMeasStream& stream = project.FindOrCreateStream(entry.DeviceNumber);
        for (const QStringList& fields : lines.Lines) {
            auto record = std::make_unique<TMeasItem>();
            if (!reader.Read(fields, lm320, record.get())) {
                ++report.Unreadable;
                continue;
            }
            written.Add(stream.AppendRecord(std::move(record)));
            ++report.Records;
        }
    }
    return report;
}

} // namespace dayreload
