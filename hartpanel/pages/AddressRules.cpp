/*
 * Stateless checks of hexadecimal serial numbers, and the text form of a long address.
 * SerialKeyAllowed lets through a full stop that SerialNumberUsable refuses, so text typed through
 * the key filter still needs the whole check.
 */
#include "AddressRules.h"

#include "AddressManager.h"

namespace addrrules {

namespace {
bool IsHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}
} // namespace

bool SerialNumberUsable(const QString& text) {
    if (text.isEmpty())
        return false;
    uint64_t value = 0;
    for (QChar c : text) {
        if (!IsHexDigit(c))
            return false;
        value = value * 16 + static_cast<uint64_t>(QString(c).toUInt(nullptr, 16));
        // Checked after each digit, so the 64-bit value cannot wrap however long the text is.
        if (value > 0xFFFFFFFFull)
            return false;
    }
    return true;
}

bool SerialKeyAllowed(QChar c) {
    return IsHexDigit(c) || c == u'.' || c == u'\b';
}

const TAddressItem* DuplicateSerial(const TAddressManager& book, const QString& serial,
                                    int deviceNumber) {
    for (int i = 0; i < book.Count(); ++i) {
        const TAddressItem& item = book.Items(i);
        // The device's own entry is passed over, so keeping its serial is no clash. Texts are
        // compared, not values: 0A1B and A1B differ.
        if (item.DeviceNumber != deviceNumber &&
            item.SerialNumber.compare(serial, Qt::CaseInsensitive) == 0)
            return &item;
    }
    return nullptr;
}

QString LongAddressText(const hart::LongAddress& address) {
    QString text;
    for (uint8_t b : address)
        text += QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    return text;
}

} // namespace addrrules
