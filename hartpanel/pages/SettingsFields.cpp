/*
 * Gives the settings fields their names and shown texts, and lists what a write would change.
 * FieldChanges puts the known and the sent values into two parallel lists of name and text and
 * lets changes::Diff compare them with a comparer that treats numbers and list choices
 * differently. It takes `sent` as given, so the caller has to apply SentValues first if an
 * unselected electrode check is to appear as it is sent.
 */
#include "SettingsFields.h"

#include "NumberInput.h"

namespace pages {

namespace {

// An index outside the list, such as -1 for no selection, gives an empty text.
QString Item(int index, const QStringList& items) {
    return index >= 0 && index < items.size() ? items[index] : QString();
}

// Tells number fields from lists, for the comparison in FieldChanges. A new list field must be
// added to the cases, as the default takes it for a number.
bool IsNumber(Field field) {
    switch (field) {
    case Field::TempMode:
    case Field::RangeUnits:
    case Field::Analog:
    case Field::MeasEl:
    case Field::CompEl:
    case Field::GradAllow:
        return false;
    default:
        return true;
    }
}

} // namespace

// The names must stay distinct within one analyser kind, because FieldChanges finds a field again
// by its name. The second resistance pair has one wording for both kinds, as the page's sequences
// use it only with lm320.
QString FieldName(Field field, bool lm320) {
    switch (field) {
    case Field::TempMode:
        return QStringLiteral("Измерение температуры");
    case Field::Temp:
        return QStringLiteral("Температура, °C");
    case Field::RangeUnits:
        return QStringLiteral("Единицы измерения");
    case Field::Lower:
        return QStringLiteral("Нижний предел");
    case Field::High:
        return QStringLiteral("Верхний предел");
    case Field::Average:
        return QStringLiteral("Усреднение, с");
    case Field::Analog:
        return QStringLiteral("Выход");
    case Field::AnalogValue:
        return QStringLiteral("Ток выхода, мА");
    case Field::MeasEl:
        return lm320 ? QStringLiteral("Контроль: измерительный pNa")
                     : QStringLiteral("Контроль: измерительный");
    case Field::CompEl:
        return lm320 ? QStringLiteral("Контроль: измерительный pH")
                     : QStringLiteral("Контроль: сравнения");
    case Field::ResistLow1:
        return QStringLiteral("Сопротивление %1, нижнее, МОм")
            .arg(lm320 ? QStringLiteral("pNa") : QStringLiteral("измерительного"));
    case Field::ResistHigh1:
        return QStringLiteral("Сопротивление %1, верхнее, МОм")
            .arg(lm320 ? QStringLiteral("pNa") : QStringLiteral("измерительного"));
    case Field::ResistLow2:
        return QStringLiteral("Сопротивление pH, нижнее, МОм");
    case Field::ResistHigh2:
        return QStringLiteral("Сопротивление pH, верхнее, МОм");
    case Field::GradAllow:
        return QStringLiteral("Выполнение градуировки");
    }
    // Reached only by a value outside the enum. With no default in the switch, a compiler can warn
    // about a field that was added without a name.
    return {};
}

// The order of each item list is tied to the indices SettingsApplySequence tests; reordering one
// side alone would show the operator something other than what is sent.
QString FieldText(const input::TSettingsInput& v, Field field, bool lm320) {
    // Item 0 is on, matching the `== 0` tests that make the electrode check flags.
    const QStringList onOff = {QStringLiteral("Включен"), QStringLiteral("Выключен")};
    switch (field) {
    case Field::TempMode:
        return Item(v.TempMode, {QStringLiteral("Ручное"), QStringLiteral("Автоматическое")});
    case Field::Temp:
        return v.TempText;
    case Field::RangeUnits:
        return Item(v.RangeUnits, lm320 ? QStringList{QStringLiteral("мг/л"), QStringLiteral("pNa")}
                                        : QStringList{QStringLiteral("мВ"), QStringLiteral("pH")});
    case Field::Lower:
        return v.LowerText;
    case Field::High:
        return v.HighText;
    case Field::Average:
        return v.AverageText;
    case Field::Analog:
        return Item(v.Analog, {QStringLiteral("Включен"), QStringLiteral("Стоп")});
    case Field::AnalogValue:
        return v.AnalogValueText;
    case Field::MeasEl:
        return Item(v.MeasEl, onOff);
    case Field::CompEl:
        return Item(v.CompEl, onOff);
    case Field::ResistLow1:
        return v.ResistLow1Text;
    case Field::ResistHigh1:
        return v.ResistHigh1Text;
    case Field::ResistLow2:
        return v.ResistLow2Text;
    case Field::ResistHigh2:
        return v.ResistHigh2Text;
    case Field::GradAllow:
        // Here item 0 is the negative choice, the reverse of the on/off lists; the write permits
        // calibration for item 1.
        return Item(v.GradAllow, {QStringLiteral("Запрещено"), QStringLiteral("Разрешено")});
    }
    return {};
}

// Mirrors the electrode check request, which carries both flags and sends true only for item 0.
// With MeasEl -1 and CompEl 0 the result is 1 and 0. When both are -1 they stay so, since no
// request is made then.
input::TSettingsInput SentValues(const input::TSettingsInput& values) {
    input::TSettingsInput sent = values;
    if (sent.MeasEl < 0 && sent.CompEl >= 0)
        sent.MeasEl = 1;
    if (sent.CompEl < 0 && sent.MeasEl >= 0)
        sent.CompEl = 1;
    return sent;
}

std::vector<changes::TSettingChange> FieldChanges(const std::vector<Field>& fields,
                                                  const input::TSettingsInput& known,
                                                  const input::TSettingsInput& sent, bool lm320,
                                                  const QLocale& locale) {
    std::vector<changes::TPageField> before;
    std::vector<changes::TPageField> after;
    // Remembers which of the given fields are numeric, since the comparer below receives names,
    // not Field values.
    std::vector<Field> numbers;
    for (Field f : fields) {
        before.push_back({FieldName(f, lm320), FieldText(known, f, lm320)});
        after.push_back({FieldName(f, lm320), FieldText(sent, f, lm320)});
        if (IsNumber(f))
            numbers.push_back(f);
    }
    // Numbers go through SameNumber, as the apply sequence does, so a field it regards as
    // unchanged is not listed as a change. All other fields must match as text.
    const auto same = [&](const QString& name, const QString& a, const QString& b) {
        for (Field f : numbers)
            if (FieldName(f, lm320) == name)
                return input::SameNumber(a, b, locale);
        return a == b;
    };
    return changes::Diff(before, after, same);
}

} // namespace pages
