// The poll period field of the main window: whole minutes.
#pragma once

#include <QString>
#include <QValidator>

#include <optional>

namespace input {

// What the field takes, typed or pasted: digits and the full stop only (a text with a full
// stop is no whole number and leaves the period as it was).
bool PeriodTextAllowed(const QString& text);

// The minutes of a text of digits; a number beyond a signed 32-bit count is cut to the largest.
// Nothing for an empty text or one with anything but digits.
std::optional<int> PeriodMinutes(const QString& text);

// Refuses every edit (a typed key, a paste, a drop) whose result PeriodTextAllowed refuses;
// shortcut and editing keys are not edits and pass.
class TPeriodValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& text, int& pos) const override;
};

} // namespace input
