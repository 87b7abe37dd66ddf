// The settings page's fields by name, as the question before "Применить" and the change record
// name them: which fields a write sends, their names on the page, the texts they show, and the
// "before/after" of the fields a write sends.
#pragma once

#include "SettingChange.h"
#include "SettingsInput.h"

#include <QLocale>
#include <QString>

#include <vector>

namespace pages {

enum class Field {
    TempMode,
    Temp,
    RangeUnits,
    Lower,
    High,
    Average,
    Analog,
    AnalogValue,
    MeasEl,
    CompEl,
    ResistLow1,
    ResistHigh1,
    ResistLow2,
    ResistHigh2,
    GradAllow,
};

// The field's name as the page shows it for the kind.
QString FieldName(Field field, bool lm320);
// What the field shows: its text, or its list item's text; empty for none.
QString FieldText(const input::TSettingsInput& values, Field field, bool lm320);

// The values a write sends for the page's values: an electrode check without selection goes as
// "Выключен" when the other is chosen.
input::TSettingsInput SentValues(const input::TSettingsInput& values);

// The settings among `fields` whose sent value differs from the known one (numbers compared as
// numbers in the locale).
std::vector<changes::TSettingChange> FieldChanges(const std::vector<Field>& fields,
                                                  const input::TSettingsInput& known,
                                                  const input::TSettingsInput& sent, bool lm320,
                                                  const QLocale& locale);

} // namespace pages
