// Texts every display of hartpanel uses: a value by its unit kind, the unit text, the success
// test and the fixed texts of status words, the plausibility range of a value.
//
// Unit kinds: 0 pH, 1 mV, 2 pNa, 3 sodium concentration in g/l, 4 °C, 5 mA, 6 MΩ, 7 percent of
// the 4-20 mA span, 8 seconds (lmcmd::UnitKind). Numbers use the locale's decimal separator
// and no group separator; the programs pass nothing and get QLocale::system().
#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>

// Status word: response code in the low byte, device status in the high byte.
inline constexpr uint16_t kStatusNoAnswer = 0xFFFF;  // no answer after the last attempt
inline constexpr uint16_t kStatusLinkError = 0xFFFE; // link error or undecodable answer

constexpr uint16_t StatusWord(uint8_t responseCode, uint8_t deviceStatus) {
    return static_cast<uint16_t>(responseCode | (deviceStatus << 8));
}

// Fixed-point text with the kind's decimals (kind 3: by decade of the value, scaled to the
// unit UnitText names for the same value).
QString FormatValue(int kind, double value, const QLocale& locale = QLocale::system());

// Fixed-point text with the given decimals: the locale's decimal separator, no group
// separator, no sign on a value that rounds to zero, scientific notation from 1e18 on.
QString FixedText(double value, int decimals, const QLocale& locale = QLocale::system());

// "pH", "мВ", "pNa", "мА"; kind 3 "мкг/л", "мг/л" or "г/л" by the value; otherwise empty.
QString UnitText(int kind, double value);

// Number of decimals FormatValue prints for the kind (and, for kind 3, the value).
int ValueDecimals(int kind, double value);

// True when the response code (low byte) is 0; the device status does not count.
constexpr bool IsSuccess(uint16_t statusWord) {
    return (statusWord & 0xFF) == 0;
}

// The six status words whose text comes from the analyser's additional status (command 48).
bool NeedsAdditionalStatus(uint16_t statusWord);

// Text of a status word without asking the analyser: for the six words of
// NeedsAdditionalStatus this is their fallback text. ResponseText (ResponseText.h) adds the
// command 48 exchange.
QString StatusWordText(uint16_t statusWord);

// Plausible measured value: kind 0 -1..16, kind 1 -3000..3000, kind 2 2..9 (inclusive);
// false for any other kind.
bool InMeasuringRange(int kind, double value);
