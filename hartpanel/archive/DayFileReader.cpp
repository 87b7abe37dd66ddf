/*
 * Turns the Windows-1251 text of day files into lists of fields. Files on disk and byte arrays in
 * memory both pass through ForEachLine, which strips line ends, drops blank lines and a leading
 * header, and has LineFields split the rest. A line that LineFields refuses is counted and
 * skipped, so one bad line doesn't stop the reading. The callback gets the fields together with
 * the raw bytes; the two functions that collect a whole file keep the fields alone.
 */
#include "DayFileReader.h"

#include "Cp1251.h"
#include "CsvText.h"

#include <QBuffer>
#include <QFile>

#include <optional>
#include <utility>

namespace archive {

namespace {

// The header is the first line of a file; a line like it further down is an unreadable line.
bool IsHeader(const QByteArray& bytes) {
    static const QByteArray start = cp1251::Encode(QStringLiteral("Дата;"));
    return bytes.startsWith(start);
}

// Every line of the device, in order; a line is taken whole however long it is.
int ForEachLine(QIODevice& device, const TLineTaker& take) {
    int unreadable = 0;
    bool first = true;
    QStringList fields;
    while (!device.atEnd()) {
        QByteArray line = device.readLine();
        if (line.isEmpty()) // a read error: even an empty line has its end
            break;
        if (line.endsWith('\n'))
            line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        // The flag falls at the first line that is not blank, header or not, so a file without a
        // header loses no data line.
        if (std::exchange(first, false) && IsHeader(line))
            continue;
        if (!LineFields(line, &fields)) {
            ++unreadable;
            continue;
        }
        take(fields, line);
    }
    return unreadable;
}

} // namespace

bool LineFields(const QByteArray& bytes, QStringList* out) {
    std::optional<QStringList> fields = csvtext::Split(cp1251::Decode(bytes));
    if (!fields || fields->size() < kLineFields)
        return false;
    // With ten fields the last is taken as the comment, fields 6 to 8 (from 0) are joined into the
    // state text and the first six stay, which makes eight again.
    if (fields->size() > kLineFields) {
        const QString comment = fields->takeLast();
        const QString state = fields->mid(kLineFields - 2).join(QLatin1Char(';'));
        *fields = fields->mid(0, kLineFields - 2);
        fields->append(state);
        fields->append(comment);
    }
    *out = std::move(*fields);
    return true;
}

bool ForEachDayLine(const QString& fileName, const TLineTaker& take, int* unreadable,
                    QString* error) {
    *unreadable = 0;
    QFile file(fileName);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Не удалось прочитать файл %1: %2")
                         .arg(fileName, file.errorString());
        return false;
    }
    *unreadable = ForEachLine(file, take);
    return true;
}

TDayLines ParseDayFile(const QByteArray& bytes) {
    TDayLines result;
    // QBuffer wants a pointer to an array it may change; the copy shares its bytes with the
    // argument.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    result.Unreadable =
        ForEachLine(buffer, [&result](const QStringList& fields, const QByteArray&) {
            result.Lines.push_back(fields);
        });
    return result;
}

bool ReadDayFile(const QString& fileName, TDayLines* lines, QString* error) {
    *lines = {};
    return ForEachDayLine(
        fileName,
        [lines](const QStringList& fields, const QByteArray&) { lines->Lines.push_back(fields); },
        &lines->Unreadable, error);
}

} // namespace archive
