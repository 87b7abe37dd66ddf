// The rules of the address assignment dialog, apart from its widgets.
#pragma once

#include "HartFrame.h"

#include <QString>

class TAddressManager;
struct TAddressItem;

namespace addrrules {

// Whether the serial number can be applied: at least one hexadecimal digit, nothing else,
// and a value that fits in 32 bits (leading zeros allowed).
bool SerialNumberUsable(const QString& text);

// Whether a typed character gets into the serial number field: hexadecimal digits, the full
// stop and backspace.
bool SerialKeyAllowed(QChar c);

// The first entry of another device number whose serial number equals `serial` ignoring
// letter case; null when there is none.
const TAddressItem* DuplicateSerial(const TAddressManager& book, const QString& serial,
                                    int deviceNumber);

// The long address as ten upper-case hexadecimal digits (3E01001A2B).
QString LongAddressText(const hart::LongAddress& address);

} // namespace addrrules
