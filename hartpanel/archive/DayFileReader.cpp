#include "DayFileReader.h"

#include "Cp1251.h"
#include "CsvText.h"

#include <QFile>

#include <optional>
#include <utility>

namespace archive {

TDayLines ParseDayFile(const QByteArray& bytes) {
    TDayLines result;
    const QList<QByteArray> raw = bytes.split('\n');
    bool first = true;
    for (QByteArray line : raw) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const QString text = cp1251::Decode(line);
        if (std::exchange(first, false) && text.startsWith(QStringLiteral("Дата;")))
            continue;
        std::optional<QStringList> fields = csvtext::Split(text);
        if (!fields || fields->size() < kLineFields) {
            ++result.Unreadable;
            continue;
        }
        if (fields->size() > kLineFields) {
            const QString comment = fields->takeLast();
            const QString state = fields->mid(kLineFields - 2).join(QLatin1Char(';'));
            *fields = fields->mid(0, kLineFields - 2);
            fields->append(state);
            fields->append(comment);
        }
        result.Lines.push_back(std::move(*fields));
    }
    return result;
}

bool ReadDayFile(const QString& fileName, TDayLines* lines, QString* error) {
    *lines = {};
    QFile file(fileName);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Не удалось прочитать файл %1: %2")
                         .arg(fileName, file.errorString());
        return false;
    }
    *lines = ParseDayFile(file.readAll());
    return true;
}

} // namespace archive
