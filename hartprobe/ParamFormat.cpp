// The five parameter formats of the protocol file.
#include "Protocol.h"

#include "Cp1251.h"
#include "TextConv.h"

#include <QDate>
#include <QLocale>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kMaxTextLength = 65536;

bool IsAsciiDigits(const QString& s, int minCount, int maxCount) {
    if (s.size() < minCount || s.size() > maxCount)
        return false;
    for (const QChar c : s)
        if (c.unicode() < '0' || c.unicode() > '9')
            return false;
    return true;
}

// An empty text passes, so the caller has to check the length itself.
bool IsHexDigits(const QString& s) {
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return true;
}

struct Date {
    int day = 0, month = 0, year = 0;
};

// Day, month and year separated by dots, as "dd.mm.yy" is read: one or two digits for the day
// and the month, up to four for the year.
bool ParseDate(const QString& text, int currentYear, Date& out) {
    const QStringList parts = text.split(u'.');
    if (parts.size() != 3 || !IsAsciiDigits(parts[0], 1, 2) || !IsAsciiDigits(parts[1], 1, 2) ||
        !IsAsciiDigits(parts[2], 1, 4))
        return false;
    out.day = parts[0].toInt();
    out.month = parts[1].toInt();
    out.year = parts[2].toInt();
    // The count of typed digits decides, not the number: "05" is expanded to a full year, "005"
    // stays year 5.
    if (parts[2].size() <= 2)
        out.year =
            ExpandTwoDigitYear(out.year, currentYear ? currentYear : QDate::currentDate().year());
    return out.year >= 1 && QDate::isValid(out.year, out.month, out.day);
}

// Reads the number with the decimal separator of the default locale. Group separators are refused,
// so that where a comma groups thousands "1,234" is an error and not 1234.
bool ParseFloat(const QString& text, double& value) {
    QLocale locale;
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    value = locale.toDouble(text, &ok);
    // Values beyond the single range cannot be packed.
    return ok && std::isfinite(value) && std::fabs(value) <= FLT_MAX;
}

// Length 0 means the whole text; a positive length cuts the text or pads it with zero bytes, so
// "AB" with length 4 gives 41 42 00 00.
QByteArray TextBytes(const QString& text, int length) {
    QByteArray bytes = cp1251::Encode(text);
    if (length > 0) {
        bytes.truncate(length);
        bytes.append(QByteArray(length - bytes.size(), '\0'));
    }
    return bytes;
}

int FixedSize(TParamFormat format, int length) {
    switch (format) {
    case pfBin:
        return length;
    case pfFloat:
        return 4;
    case pfText:
        return length;
    case pfDate:
        return 3;
    case pfByte:
    default:
        return 1;
    }
}

} // namespace

// The index of the matching name is cast to the enum, so the order of the names must follow the
// values of TParamFormat. An unknown name falls back to pfByte.
TParamFormat ParamFormatFromName(const QString& name) {
    static const char* const names[] = {"byte", "bin", "float", "text", "date"};
    for (int i = 0; i < 5; ++i)
        if (name.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return static_cast<TParamFormat>(i);
    return pfByte;
}

// Picks the year with these last two digits in the hundred years that start 50 before the current
// one. For 2024 the window is 1974 to 2073: 74 gives 1974, while 73 first gives 1973, lies before
// the start and becomes 2073.
int ExpandTwoDigitYear(int year, int currentYear) {
    const int start = currentYear - 50;
    int full = start / 100 * 100 + year;
    if (full < start)
        full += 100;
    return full;
}

int ParamSize(TParamFormat format, int length, const QString& text) {
    if (format == pfText && length == 0)
        return static_cast<int>(cp1251::Encode(text).size());
    return FixedSize(format, length);
}

// Besides checking, this changes the caller's text for pfText with a positive length: it is cut or
// filled with null characters to exactly that length. Other formats leave the text alone.
bool ValidateParam(QString& text, TParamFormat format, int length, int currentYear) {
    switch (format) {
    case pfByte: {
        int v = 0;
        return probe::TryParseInt(text, v) && v >= 0 && v <= 255;
    }
    case pfBin:
        // Two digits per byte and no prefix: length 3 takes "0A1bFF", and the "0x" that
        // DecodeParam puts in front would be refused.
        return text.size() == 2 * static_cast<qsizetype>(length) && IsHexDigits(text);
    case pfFloat: {
        double v = 0;
        return ParseFloat(text, v);
    }
    case pfText:
        // No request could carry more; refusing keeps a bogus length from padding gigabytes.
        if (length > kMaxTextLength)
            return false;
        if (length > 0) {
            text.truncate(length);
            text.append(QString(length - text.size(), QChar(0)));
        }
        return true;
    case pfDate: {
        Date d;
        return ParseDate(text, currentYear, d);
    }
    }
    return false;
}

// Packs one parameter at the offset and moves the offset past it. The results of the parsers are
// not looked at here, so the text must have passed ValidateParam first.
void EncodeParam(const QString& text, TParamFormat format, int length, uint8_t* data, int capacity,
                 int& offset) {
    QByteArray bytes;
    switch (format) {
    case pfByte: {
        int v = 0;
        probe::TryParseInt(text, v);
        bytes.append(static_cast<char>(v & 0xFF));
        break;
    }
    case pfBin:
        bytes = QByteArray::fromHex(text.toLatin1());
        break;
    case pfFloat: {
        double v = 0;
        ParseFloat(text, v);
        const float f = static_cast<float>(v);
        uint32_t bits = 0;
        std::memcpy(&bits, &f, 4);
        // The highest byte goes first whatever the byte order of the machine: 1.0 is packed as 3F
        // 80 00 00.
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.append(static_cast<char>((bits >> shift) & 0xFF));
        break;
    }
    case pfText:
        bytes = TextBytes(text, length);
        break;
    case pfDate: {
        Date d;
        ParseDate(text, 0, d);
        bytes.append(static_cast<char>(d.day));
        bytes.append(static_cast<char>(d.month));
        // The year is packed as its distance from 2000 in one byte. The remainder in C++ keeps the
        // sign, so 256 is added before the second one: 2024 gives 24, 1999 gives -1 and then 255.
        bytes.append(static_cast<char>(((d.year - 2000) % 256 + 256) % 256));
        break;
    }
    }
    // Checked before the copy, so on an error neither the buffer nor the offset has changed.
    // Subtracting from the capacity avoids a sum that could overflow.
    if (offset < 0 || bytes.size() > capacity - offset)
        throw EProtocolError(
            QStringLiteral("Данные запроса длиннее %1 байт; запрос не отправлен").arg(capacity));
    std::memcpy(data + offset, bytes.constData(), static_cast<size_t>(bytes.size()));
    offset += static_cast<int>(bytes.size());
}

// Unpacks one parameter and moves the offset on even when the data is too short, so the parameters
// after it report no data too instead of reading the wrong bytes. With 5 bytes of data and offset
// 4, a float returns kNoData and leaves the offset at 8. A text of length 0 takes all that
// remains.
QString DecodeParam(const uint8_t* data, int dataLength, int length, TParamFormat format,
                    int& offset) {
    const int start = offset;
    const int size = std::max(
        format == pfText && length == 0 ? dataLength - start : FixedSize(format, length), 0);
    // Summed in 64 bits and capped, since a huge length from the protocol file would overflow an
    // int.
    offset = static_cast<int>(std::min<qint64>(qint64(offset) + size, INT_MAX));
    if (start < 0 || size < 0 || start > dataLength || size > dataLength - start)
        return QString::fromUtf8(kNoData);
    const uint8_t* p = data + start;
    switch (format) {
    case pfByte:
        return QString::number(p[0]);
    case pfBin:
        return QStringLiteral("0x%1").arg(probe::HexDigits(p, size));
    case pfFloat: {
        // Each byte is widened before the shift; as a plain int, a first byte of 0x80 or more
        // would be shifted into the sign bit.
        const uint32_t bits =
            uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
        float f = 0;
        std::memcpy(&f, &bits, 4);
        return FormatGeneralFloat(static_cast<double>(f));
    }
    case pfText:
        return cp1251::Decode(QByteArray(reinterpret_cast<const char*>(p), size));
    case pfDate:
        return QString::asprintf("%.2d.%.2d.%.2d", p[0], p[1], p[2]);
    }
    return QString();
}

// Writes up to 15 significant digits without trailing zeros, using the default locale's decimal
// separator, which ParseFloat also expects.
QString FormatGeneralFloat(double value) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (value == 0)
        return QStringLiteral("0");
    // 15 significant digits, rounded: d.dddddddddddddde±x
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
    QString digits;
    // Only digits are collected, so the decimal point that snprintf writes does not matter. 1500
    // is printed as 1.50000000000000e+03 and leaves, once its zeros are cut, "15" with exponent 3.
    for (const char* c = buf; *c && *c != 'e'; ++c)
        if (*c >= '0' && *c <= '9')
            digits += QLatin1Char(*c);
    const int exponent = std::atoi(std::strchr(buf, 'e') + 1);
    while (digits.size() > 1 && digits.endsWith(u'0'))
        digits.chop(1);

    const QString sep = QLocale().decimalPoint();
    QString text = value < 0 ? QStringLiteral("-") : QString();
    // Exponents from -5 to 14 are written out in full, others with E. 1500 has four integer
    // digits, so "15" gets two zeros; 1e15 becomes "1E15".
    if (exponent >= -5 && exponent < 15) {
        if (exponent >= 0) {
            const int intDigits = exponent + 1;
            if (digits.size() <= intDigits)
                text += digits + QString(intDigits - digits.size(), u'0');
            else
                text += digits.left(intDigits) + sep + digits.mid(intDigits);
        } else {
            // For 0.00002 the exponent is -5, so four zeros stand between the separator and the
            // "2".
            text += QStringLiteral("0") + sep + QString(-exponent - 1, u'0') + digits;
        }
    } else {
        text += digits.left(1);
        if (digits.size() > 1)
            text += sep + digits.mid(1);
        text += QStringLiteral("E%1").arg(exponent);
    }
    return text;
}
