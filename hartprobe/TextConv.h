// Conversions of typed and stored texts shared by the protocol file, the options and the
// console commands.
#pragma once

#include <QString>

#include <cstdint>

namespace probe {

// An integer as the program accepts it everywhere: an optional sign and decimal digits, or a
// hexadecimal number written with "$" or "0x" in front. No spaces; must fit in 32 bits.
bool TryParseInt(const QString& text, int& value);

// "True"/"False" in any letter case, or an integer (non-zero is true).
bool TryParseBool(const QString& text, bool& value);

// Upper-case hexadecimal digits, two per byte, no separators.
QString HexDigits(const uint8_t* bytes, int count);

} // namespace probe
