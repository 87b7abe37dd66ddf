// Puts the names of ControlNames.h on widgets: a field's accessible name and the labels that
// are its buddies, a status icon's name and description, the tab order of a page.
#pragma once

#include <QList>
#include <QString>

class QLabel;
class QWidget;

namespace a11y {

// The field's accessible name is FieldName(caption, unit); every given label becomes the
// field's buddy, so a mnemonic added to its caption focuses the field.
void NameField(QWidget* field, const QString& caption, const QString& unit = QString(),
               const QList<QLabel*>& labels = {});

// The icon's accessible name is StatusName of the field's accessible name.
void NameStatusIcon(QWidget* icon, const QWidget* field);

// A hint as tool tip and as accessible description: a screen reader reads the description of
// a picture that has no text, and is told when it changes.
void SetHint(QWidget* widget, const QString& hint);

// Tab moves through the widgets in the given order (null entries are skipped); the widgets
// belong to one window.
void SetReadingOrder(const QList<QWidget*>& widgets);

} // namespace a11y
