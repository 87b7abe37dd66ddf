// Accessible names of hartpanel's controls, composed from the texts of the labels beside them,
// without widgets: a field's caption and unit, an electrode's name from its row label, the
// name of a field's status icon.
#pragma once

#include <QString>

namespace a11y {

// A label's text as part of a name: mnemonic ampersands dropped ("&&" stays one "&"), runs of
// blanks made one, a trailing colon and the blanks around removed.
QString Caption(const QString& labelText);

// "caption, unit" ("Нижний предел, pH", "Усреднение, с"); the caption alone when the unit is
// empty (a unit label that shows nothing yet).
QString FieldName(const QString& caption, const QString& unit = QString());

// The electrode a row label of the electrode system names, as it reads after "Контроль" or
// "Сопротивление": "Измерительный" -> "измерительного электрода", "Сравнения" -> "электрода
// сравнения", "Измерительный pNa" -> "измерительного электрода pNa". Other texts are kept,
// starting with a small letter.
QString ElectrodeName(const QString& rowLabel);

// The name of the status icon of a field: "Состояние команды: <field name>".
QString StatusName(const QString& fieldName);

} // namespace a11y
