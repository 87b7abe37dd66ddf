#include "DayFormat.h"

#include "ArchiveLine.h"
#include "Cp1251.h"
#include "CsvText.h"

#include <QFile>

#include <cmath>
#include <utility>

namespace archive {

std::vector<QLocale> WrittenLocales(const QLocale& running) {
    std::vector<QLocale> locales{running};
    for (const QLocale& other :
         {QLocale(QLocale::Russian, QLocale::Russia), QLocale::c(),
          QLocale(QLocale::English, QLocale::UnitedStates),
          QLocale(QLocale::English, QLocale::UnitedKingdom),
          QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::French, QLocale::France)}) {
        bool known = false;
        for (const QLocale& l : locales)
            known = known || l.name() == other.name();
        if (!known)
            locales.push_back(other);
    }
    return locales;
}

std::optional<double> NumberIn(const QString& text, const QLocale& base) {
    bool ok = false;
    double value = 0;
    // A reader of many lines passes a locale set up once; a copy would cost an allocation.
    if (base.numberOptions().testFlag(QLocale::RejectGroupSeparator)) {
        value = base.toDouble(text, &ok);
    } else {
        QLocale locale = base;
        locale.setNumberOptions(QLocale::RejectGroupSeparator);
        value = locale.toDouble(text, &ok);
    }
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

bool LineIsIn(const QStringList& fields, const QLocale& locale) {
    if (fields.size() < 6)
        return false;
    if (!locale.toDate(fields[0], QLocale::ShortFormat).isValid())
        return false;
    if (!locale.toTime(fields[1], archiveline::LongTimeFormat(locale)).isValid())
        return false;
    for (int i = 2; i < 6; ++i)
        if (!fields[i].isEmpty() && !NumberIn(fields[i], locale))
            return false;
    return true;
}

QLocale DayFileLocale(const QString& fileName, const QLocale& running) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return running;
    // The first line decides. A failure line (no numbers) shows the date and time format but
    // not the decimal separator: the locales that fit it are narrowed by the next lines until
    // one with numbers (a device that failed all morning leaves thousands of them), read one
    // by one up to a bound far above a day's lines.
    constexpr qint64 kMostBytesRead = 256 * 1024 * 1024;
    std::vector<QLocale> candidates = WrittenLocales(running);
    bool first = true;
    while (!file.atEnd() && file.pos() < kMostBytesRead) {
        QByteArray bytes = file.readLine(64 * 1024);
        if (bytes.isEmpty())
            break; // a read error: nothing more to learn
        while (bytes.endsWith('\n') || bytes.endsWith('\r'))
            bytes.chop(1);
        if (bytes.isEmpty())
            continue;
        const QString text = cp1251::Decode(bytes);
        if (std::exchange(first, false) && text.startsWith(QStringLiteral("Дата;")))
            continue;
        const std::optional<QStringList> fields = csvtext::Split(text);
        if (!fields || fields->size() < 6)
            continue;
        std::vector<QLocale> fitting;
        for (const QLocale& locale : candidates)
            if (LineIsIn(*fields, locale))
                fitting.push_back(locale);
        if (fitting.empty())
            break;
        candidates = std::move(fitting);
        bool values = false;
        for (int i = 2; i < 6; ++i)
            values = values || !(*fields)[i].isEmpty();
        if (values || candidates.size() == 1)
            break;
    }
    return candidates.front();
}

} // namespace archive
