// Numbers as the operator types them into the settings page.
#pragma once

#include <QLocale>
#include <QString>

#include <optional>

namespace input {

// A decimal number: the locale's decimal separator or ".", blanks around it allowed, no group
// separators, no letters other than an exponent. A value the analyser cannot take (not finite,
// beyond a single-precision float, or so small that one holds it as zero) does not parse.
std::optional<double> ParseNumber(const QString& text, const QLocale& locale);

// Whether two texts parse as the same number; false when either does not parse.
bool SameNumber(const QString& a, const QString& b, const QLocale& locale);

} // namespace input
