/*
 * Joins fields into one semicolon-separated line and splits such a line again, with Split undoing
 * the quoting that Join applies through Field.
 */
#include "CsvText.h"

namespace csvtext {

QString Field(const QString& text) {
    if (!text.contains(QLatin1Char(';')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n')))
        return text;
    QString quoted = text;
    // Inner quotes are doubled before the outer pair is added, or that pair would be doubled too:
    // a"b becomes "a""b".
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString Join(const QStringList& fields) {
    QStringList out;
    out.reserve(fields.size());
    for (const QString& f : fields)
        out.append(Field(f));
    return out.join(QLatin1Char(';'));
}

std::optional<QStringList> Split(const QString& line) {
    QStringList fields;
    const qsizetype n = line.size();
    qsizetype i = 0;
    for (;;) {
        QString field;
        if (i < n && line[i] == QLatin1Char('"')) {
            ++i;
            for (;;) {
                if (i >= n)
                    return std::nullopt; // not closed
                if (line[i] == QLatin1Char('"')) {
                    // A doubled quote has to be recognised before a closing one, otherwise the
                    // field would end at its first inner quote.
                    if (i + 1 < n && line[i + 1] == QLatin1Char('"')) {
                        field += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line[i++];
            }
            if (i < n && line[i] != QLatin1Char(';'))
                return std::nullopt;
        } else {
            const qsizetype end = line.indexOf(QLatin1Char(';'), i);
            field = line.mid(i, end < 0 ? -1 : end - i);
            i = end < 0 ? n : end;
        }
        fields.append(field);
        // Tested before the separator is skipped, so "a;" goes round once more and gives two
        // fields, the second empty; an empty line gives one empty field.
        if (i >= n)
            return fields;
        ++i; // the ";"
    }
}

} // namespace csvtext
