#include "IniText.h"

#include "Cp1251.h"
#include "ProbeError.h"

#include <QStringDecoder>

#include <vector>

namespace initext {
namespace {

const QByteArray kBom("\xEF\xBB\xBF");

// One line of the file: its text from `begin` to `textEnd`, then its line end ("\n", "\r\n",
// or nothing for a last line without one) up to `end`.
struct Line {
    qsizetype begin = 0;
    qsizetype textEnd = 0;
    qsizetype end = 0;
};

std::vector<Line> SplitLines(const QByteArray& file) {
    std::vector<Line> lines;
    qsizetype pos = file.startsWith(kBom) ? kBom.size() : 0;
    while (pos < file.size()) {
        const qsizetype lf = file.indexOf('\n', pos);
        Line line;
        line.begin = pos;
        line.end = lf < 0 ? file.size() : lf + 1;
        line.textEnd = lf < 0 ? file.size() : lf;
        if (lf >= 0 && line.textEnd > line.begin && file[line.textEnd - 1] == '\r')
            --line.textEnd;
        lines.push_back(line);
        pos = line.end;
    }
    return lines;
}

QString Decode(const QByteArray& bytes, Encoding encoding) {
    return encoding == Encoding::Utf8 ? QString::fromUtf8(bytes) : cp1251::Decode(bytes);
}

QByteArray Encode(const QString& text, Encoding encoding) {
    return encoding == Encoding::Utf8 ? text.toUtf8() : cp1251::Encode(text);
}

QString TextOf(const QByteArray& file, const Line& line, Encoding encoding) {
    return Decode(file.mid(line.begin, line.textEnd - line.begin), encoding);
}

bool IsSection(const QString& text) {
    const QString t = text.trimmed();
    return t.startsWith(u'[') && t.endsWith(u']');
}

QString SectionName(const QString& text) {
    const QString t = text.trimmed();
    return t.mid(1, t.size() - 2).trimmed();
}

// Key of a "key=value" line, or an empty text for comments and other lines.
QString KeyOf(const QString& text) {
    const QString t = text.trimmed();
    if (t.startsWith(u';') || t.startsWith(u'#'))
        return QString();
    const qsizetype eq = t.indexOf(u'=');
    return eq > 0 ? t.left(eq).trimmed() : QString();
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The line end new lines get: the one the file already uses, LF for a file without any.
QByteArray LineEndOf(const QByteArray& file, const std::vector<Line>& lines) {
    for (const Line& line : lines)
        if (line.end > line.textEnd)
            return file.mid(line.textEnd, line.end - line.textEnd);
    return QByteArrayLiteral("\n");
}

bool IsAsciiBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

Encoding EncodingOf(const QByteArray& file) {
    // Stateless: a sequence cut off at the end of the file is an error too, not a beginning
    // kept for more bytes to come.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(file);
    static_cast<void>(text);
    return decoder.hasError() ? Encoding::Cp1251 : Encoding::Utf8;
}

std::optional<QString> Value(const QByteArray& file, const QString& section, const QString& key) {
    const Encoding encoding = EncodingOf(file);
    bool inSection = false;
    for (const Line& line : SplitLines(file)) {
        const QString text = TextOf(file, line, encoding);
        if (IsSection(text)) {
            inSection = SameName(SectionName(text), section);
            continue;
        }
        const QString lineKey = KeyOf(text);
        if (inSection && !lineKey.isEmpty() && SameName(lineKey, key))
            return text.mid(text.indexOf(u'=') + 1).trimmed();
    }
    return std::nullopt;
}

QByteArray WithValue(const QByteArray& file, const QString& section, const QString& key,
                     const QString& value) {
    if (value.contains(u'\n') || value.contains(u'\r'))
        throw EProbeError(
            hart::TErrorKind::Conversion,
            QStringLiteral("Значение %1 содержит перевод строки и не записано в файл настроек")
                .arg(key));
    const Encoding encoding = EncodingOf(file);
    if (encoding == Encoding::Cp1251 && !cp1251::CanEncode(section + key + value))
        throw EProbeError(hart::TErrorKind::Conversion,
                          QStringLiteral("Значение %1 не записано в файл настроек: в его "
                                         "кодировке (Windows-1251) нет таких символов")
                              .arg(key));

    const std::vector<Line> lines = SplitLines(file);
    const QByteArray lineEnd = LineEndOf(file, lines);
    const QByteArray encodedValue = Encode(value, encoding);

    // The first section of that name: its key line, or where a new key line goes.
    bool found = false;
    size_t insertAfter = 0; // index of the section's last non-empty line (or its header)
    for (size_t i = 0; i < lines.size(); ++i) {
        const QString text = TextOf(file, lines[i], encoding);
        if (IsSection(text)) {
            if (found)
                break;
            if (SameName(SectionName(text), section)) {
                found = true;
                insertAfter = i;
            }
            continue;
        }
        if (!found)
            continue;
        const QString lineKey = KeyOf(text);
        if (!lineKey.isEmpty() && SameName(lineKey, key)) {
            // The line keeps everything up to its "=" and the blanks after it.
            qsizetype valueStart = file.indexOf('=', lines[i].begin) + 1;
            while (valueStart < lines[i].textEnd && IsAsciiBlank(file[valueStart]))
                ++valueStart;
            return file.left(valueStart) + encodedValue + file.mid(lines[i].textEnd);
        }
        if (!text.trimmed().isEmpty())
            insertAfter = i;
    }

    const QByteArray entry = Encode(key + u'=', encoding) + encodedValue + lineEnd;
    if (found) {
        const Line& after = lines[insertAfter];
        const QByteArray ended = after.end > after.textEnd ? QByteArray() : lineEnd;
        return file.left(after.end) + ended + entry + file.mid(after.end);
    }
    QByteArray result = file;
    if (!lines.empty()) {
        const Line& last = lines.back();
        if (last.end == last.textEnd)
            result += lineEnd;
        if (!TextOf(file, last, encoding).trimmed().isEmpty())
            result += lineEnd;
    }
    return result + Encode(u'[' + section + u']', encoding) + lineEnd + entry;
}

} // namespace initext
