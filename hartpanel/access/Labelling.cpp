/*
 * Writes composed names, hints and the keyboard order onto existing widgets, which it neither
 * creates nor keeps.
 */
#include "Labelling.h"

#include "ControlNames.h"

#include <QLabel>
#include <QWidget>

namespace a11y {

void NameField(QWidget* field, const QString& caption, const QString& unit,
               const QList<QLabel*>& labels) {
    field->setAccessibleName(FieldName(caption, unit));
    for (QLabel* label : labels)
        if (label)
            label->setBuddy(field);
}

// Takes the field's name as it stands now, so NameField has to run first; a later renaming of the
// field does not reach the icon.
void NameStatusIcon(QWidget* icon, const QWidget* field) {
    icon->setAccessibleName(StatusName(field->accessibleName()));
}

void SetHint(QWidget* widget, const QString& hint) {
    widget->setToolTip(hint);
    // An unchanged hint is not set again, so a repeated call gives a screen reader nothing new to
    // announce.
    if (widget->accessibleDescription() != hint)
        widget->setAccessibleDescription(hint);
}

void SetReadingOrder(const QList<QWidget*>& widgets) {
    QWidget* previous = nullptr;
    for (QWidget* w : widgets) {
        if (!w)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

} // namespace a11y
