/*
 * Converts typed and stored text to numbers and flags, and bytes to hexadecimal text. TryParseBool
 * falls back on TryParseInt, so both accept the same number forms. The parsers report bad input by
 * returning false and then leave the caller's value untouched.
 */
#include "TextConv.h"

#include <limits>

namespace probe {

bool TryParseInt(const QString& text, int& value) {
    QString s = text;
    bool negative = false;
    // The sign comes before the base prefix: "-$10" gives -16, while "$-10" fails at the minus.
    if (s.startsWith(u'-') || s.startsWith(u'+')) {
        negative = s.startsWith(u'-');
        s = s.mid(1);
    }
    int base = 10;
    if (s.startsWith(u'$')) {
        base = 16;
        s = s.mid(1);
    } else if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        s = s.mid(2);
    }
    // Catches a lone sign or prefix such as "-" or "0x".
    if (s.isEmpty())
        return false;
    qint64 v = 0;
    for (const QChar c : s) {
        const int digit =
            c.isDigit() && c.unicode() < 128                         ? c.unicode() - '0'
            : base == 16 && c.unicode() >= 'a' && c.unicode() <= 'f' ? c.unicode() - 'a' + 10
            : base == 16 && c.unicode() >= 'A' && c.unicode() <= 'F' ? c.unicode() - 'A' + 10
                                                                     : -1;
        if (digit < 0)
            return false;
        v = v * base + digit;
        // Lets 2147483648 through because it is valid after a minus; the check below refuses it
        // without one. Stopping here also keeps v from overflowing on long input.
        if (v > qint64(std::numeric_limits<int>::max()) + 1)
            return false;
    }
    if (negative)
        v = -v;
    if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min())
        return false;
    value = static_cast<int>(v);
    return true;
}

bool TryParseBool(const QString& text, bool& value) {
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        value = true;
        return true;
    }
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        value = false;
        return true;
    }
    int n = 0;
    if (!TryParseInt(text, n))
        return false;
    value = n != 0;
    return true;
}

QString HexDigits(const uint8_t* bytes, int count) {
    static const char digits[] = "0123456789ABCDEF";
    QString s;
    s.reserve(count * 2);
    for (int i = 0; i < count; ++i) {
        s += QLatin1Char(digits[bytes[i] >> 4]);
        s += QLatin1Char(digits[bytes[i] & 0x0F]);
    }
    return s;
}

} // namespace probe
