/*
 * Turns label texts into the names a screen reader speaks. Caption cleans a text first, and
 * FieldName and ElectrodeName decide on its result, so a unit of blanks alone counts as empty;
 * StatusName only puts a prefix before a finished name.
 */
#include "ControlNames.h"

#include <QStringList>

namespace a11y {

QString Caption(const QString& labelText) {
    QString text;
    text.reserve(labelText.size());
    for (qsizetype i = 0; i < labelText.size(); ++i) {
        if (labelText[i] == QLatin1Char('&')) {
            // "&x" marks the mnemonic x; "&&" is a literal ampersand.
            if (i + 1 < labelText.size() && labelText[i + 1] == QLatin1Char('&')) {
                text += QLatin1Char('&');
                ++i;
            }
            // A single ampersand is dropped even as the last character: "Конец&" gives "Конец".
            continue;
        }
        text += labelText[i];
    }
    // Outer blanks go first, so that a colon followed by padding becomes the last character and
    // can be chopped; trimmed() then drops a blank that stood before the colon.
    text = text.simplified();
    while (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text.trimmed();
}

QString FieldName(const QString& caption, const QString& unit) {
    const QString name = Caption(caption);
    const QString unitText = Caption(unit);
    if (unitText.isEmpty())
        return name;
    if (name.isEmpty())
        return unitText;
    return name + QStringLiteral(", ") + unitText;
}

QString ElectrodeName(const QString& rowLabel) {
    const QString text = Caption(rowLabel);
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    const QString first = blank < 0 ? text : text.left(blank);
    const QString rest = blank < 0 ? QString() : text.mid(blank); // with its blank
    if (first.compare(QStringLiteral("Измерительный"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("измерительного электрода") + rest;
    if (first.compare(QStringLiteral("Сравнения"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("электрода сравнения") + rest;
    if (text.isEmpty())
        return text;
    return text.left(1).toLower() + text.mid(1);
}

QString StatusName(const QString& fieldName) {
    return QStringLiteral("Состояние команды: ") + fieldName;
}

} // namespace a11y
