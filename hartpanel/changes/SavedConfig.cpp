/*
 * Writes a stream's known settings as commented "key = value" text, reads such text back into a
 * new stream, and compares two streams setting by setting. All three work from the one table in
 * Keys(), which ties a key's name in the file to a member of TMeasStream and to the TSetting that
 * tells whether it is known. ConfigText skips what is unknown, ParseConfig marks as known only
 * what it has read, and Compare shows a setting known on one side alone as a difference.
 */
#include "SavedConfig.h"

#include <QLocale>
#include <QStringList>

#include <charconv>
#include <cmath>
#include <optional>

namespace changes {

namespace {

const QString kDeviceSection = QStringLiteral("Прибор");
const QString kSettingsSection = QStringLiteral("Настройки");

// The settings travel as floats: the shortest text that gives the same float back ("12.1", not
// "12.100000381469727").
QString NumberText(double value) {
    char buffer[32];
    // The cast to float comes first because to_chars gives the shortest text for the type it is
    // handed: a double that came from the float 12.1 would otherwise print its long tail of
    // digits.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(value));
    // Nine significant digits are enough to give any float back, so the fallback loses nothing but
    // brevity.
    return ec == std::errc() ? QString::fromLatin1(buffer, end - buffer)
                             : QString::number(value, 'g', 9);
}

enum class TValueKind { Flag, Byte, Number };

// One key of the file: where its value lives in the stream and what it means.
struct TKey {
    const char* Key;
    const char* Name;    // for the comparison
    const char* Comment; // above the key in the file
    // Two keys may share one setting: LowerRange and UpperRange both stand under RangeLimits and
    // are known or unknown together.
    TSetting Setting;
    TValueKind Kind;
    // Just one of the three member pointers is set, the one that Kind names; ValueText and
    // StoreValue follow it without a check, so a row whose Kind and pointer disagree would
    // dereference a null member pointer.
    bool TMeasStream::*Flag = nullptr;
    uint8_t TMeasStream::*Byte = nullptr;
    double TMeasStream::*Number = nullptr;
};

const std::vector<TKey>& Keys() {
    using K = TValueKind;
    // The order of the rows is the order of the keys in the file and of the lines in a comparison.
    // The fields are filled by position, so a Byte row passes one nullptr before its pointer and a
    // Number row two. Renaming a Key makes files saved earlier fail to parse, since ParseConfig
    // refuses a key it does not find here; Name and Comment can change freely.
    static const std::vector<TKey> keys = {
        {"AutoTemperature", "Измерение температуры",
         "Измерение температуры: 1 автоматическое, 0 ручное", TSetting::AutoTemperature, K::Flag,
         &TMeasStream::AutoTemperature},
        {"ManualTemperature", "Температура (ручная), °C", "Температура для ручного режима, °C",
         TSetting::ManualTemperature, K::Number, nullptr, nullptr, &TMeasStream::ManualTemperature},
        {"RangeUnitKind", "Единицы измерения", "Единицы пределов: 0 pH, 1 мВ, 2 pNa, 3 г/л",
         TSetting::RangeUnitKind, K::Byte, nullptr, &TMeasStream::RangeUnitKind},
        {"LowerRange", "Нижний предел", "Нижний предел в единицах пределов (г/л, не мг/л)",
         TSetting::RangeLimits, K::Number, nullptr, nullptr, &TMeasStream::LowerRange},
        {"UpperRange", "Верхний предел", "Верхний предел в единицах пределов",
         TSetting::RangeLimits, K::Number, nullptr, nullptr, &TMeasStream::UpperRange},
        {"Damping", "Усреднение, с", "Усреднение, с", TSetting::Damping, K::Number, nullptr,
         nullptr, &TMeasStream::Damping},
        {"AnalogMode", "Выход", "Аналоговый выход: 0 включен, 1 стоп (ток задан), 2 выключен",
         TSetting::AnalogMode, K::Byte, nullptr, &TMeasStream::AnalogMode},
        {"FixedCurrent", "Ток выхода, мА", "Ток выхода в режиме «стоп», мА", TSetting::FixedCurrent,
         K::Number, nullptr, nullptr, &TMeasStream::FixedCurrent},
        {"FirstElectrodeCheck", "Контроль первого электрода",
         "Контроль первого (измерительного) электрода: 1 включен, 0 выключен",
         TSetting::FirstElectrodeCheck, K::Flag, &TMeasStream::FirstElectrodeCheck},
        {"SecondElectrodeCheck", "Контроль второго электрода",
         "Контроль второго электрода (сравнения; у ЛМ-320 измерительного pH): 1 включен, 0 "
         "выключен",
         TSetting::SecondElectrodeCheck, K::Flag, &TMeasStream::SecondElectrodeCheck},
        {"ParamPHi", "pHi (pXi)", "Координата изопотенциальной точки pHi (pXi), только чтение",
         TSetting::ParamPHi, K::Number, nullptr, nullptr, &TMeasStream::ParamPHi},
        {"ParamEi", "Ei, мВ", "Ei, мВ, только чтение", TSetting::ParamEi, K::Number, nullptr,
         nullptr, &TMeasStream::ParamEi},
        {"ParamKs", "Ks", "Ks, только чтение", TSetting::ParamKs, K::Number, nullptr, nullptr,
         &TMeasStream::ParamKs},
        {"FirstResistLow", "Сопротивление первого электрода, нижнее, МОм",
         "Сопротивление первого электрода, нижний предел, МОм", TSetting::FirstResistLow, K::Number,
         nullptr, nullptr, &TMeasStream::FirstResistLow},
        {"FirstResistHigh", "Сопротивление первого электрода, верхнее, МОм",
         "Сопротивление первого электрода, верхний предел, МОм", TSetting::FirstResistHigh,
         K::Number, nullptr, nullptr, &TMeasStream::FirstResistHigh},
        {"SecondResistLow", "Сопротивление второго электрода, нижнее, МОм",
         "Сопротивление второго электрода (ЛМ-320), нижний предел, МОм", TSetting::SecondResistLow,
         K::Number, nullptr, nullptr, &TMeasStream::SecondResistLow},
        {"SecondResistHigh", "Сопротивление второго электрода, верхнее, МОм",
         "Сопротивление второго электрода (ЛМ-320), верхний предел, МОм",
         TSetting::SecondResistHigh, K::Number, nullptr, nullptr, &TMeasStream::SecondResistHigh},
        {"CalibrationAllowed", "Выполнение градуировки",
         "Выполнение градуировки: 1 разрешено, 0 запрещено", TSetting::CalibrationAllowed, K::Flag,
         &TMeasStream::CalibrationAllowed},
    };
    return keys;
}

// The text is the same whatever the user's locale: flags as 1 or 0, fractions with a point.
// StoreValue reads this same form back.
QString ValueText(const TKey& key, const TMeasStream& s) {
    switch (key.Kind) {
    case TValueKind::Flag:
        return s.*key.Flag ? QStringLiteral("1") : QStringLiteral("0");
    case TValueKind::Byte:
        return QString::number(s.*key.Byte);
    case TValueKind::Number:
        return NumberText(s.*key.Number);
    }
    return {};
}

// Stores the text into the stream; false when it is no value of the key.
bool StoreValue(const TKey& key, const QString& text, TMeasStream& s) {
    bool ok = false;
    switch (key.Kind) {
    case TValueKind::Flag:
        // Only the exact digits count; "true" or "01" is refused and the stream keeps its value.
        if (text != QStringLiteral("0") && text != QStringLiteral("1"))
            return false;
        s.*key.Flag = text == QStringLiteral("1");
        return true;
    case TValueKind::Byte: {
        const uint value = text.toUInt(&ok);
        // The range is checked before the cast, which would otherwise turn 256 into 0 without a
        // word.
        if (!ok || value > 255)
            return false;
        s.*key.Byte = static_cast<uint8_t>(value);
        return true;
    }
    case TValueKind::Number: {
        const double value = QLocale::c().toDouble(text, &ok);
        if (!ok || !std::isfinite(value))
            return false;
        // The analyser holds a float: the value it would take.
        s.*key.Number = static_cast<double>(static_cast<float>(value));
        return true;
    }
    }
    return false;
}

// Matches the case exactly. The pointer leads into the static table and stays valid as long as the
// program runs.
const TKey* FindKey(const QString& name) {
    for (const TKey& key : Keys())
        if (name == QLatin1String(key.Key))
            return &key;
    return nullptr;
}

bool SameNumber(double a, double b) {
    // The tolerance grows with the larger value: at 100 it is 0.0001, so 100 and 100.00005 are the
    // same, while 100 and 100.001 differ. Against zero it shrinks with the other value, so 0
    // equals only 0. The plain == also settles equal infinities, whose difference is not a number.
    return a == b || std::fabs(a - b) <= 1e-6 * std::max(std::fabs(a), std::fabs(b));
}

} // namespace

QByteArray ConfigText(const QString& kind, const QString& serial, const QDateTime& saved,
                      const TMeasStream& s) {
    // Kind, serial and time are written as given. For ParseConfig to take the text back, the kind
    // must be one of the two it names, the serial must not be blank and the time must be valid.
    QStringList lines = {
        QStringLiteral("; Конфигурация анализатора, сохранённая программой hartpanel."),
        QStringLiteral("; Строки «ключ = значение»; дробные числа с точкой. Настройка, которую "
                       "прибор не сообщил, не записана."),
        QString(),
        QStringLiteral("[%1]").arg(kDeviceSection),
        QStringLiteral("; Тип прибора: ЛМ-310 или ЛМ-320"),
        QStringLiteral("Kind = %1").arg(kind),
        QStringLiteral("; Серийный номер (шестнадцатеричный)"),
        QStringLiteral("Serial = %1").arg(serial),
        QStringLiteral("; Время сохранения (местное)"),
        QStringLiteral("Saved = %1").arg(saved.toString(Qt::ISODate)),
        QString(),
        QStringLiteral("[%1]").arg(kSettingsSection),
    };
    for (const TKey& key : Keys()) {
        // Leaving the key out is what keeps "not read" apart from a real 0: a default written here
        // would come back as a known setting.
        if (!s.Knows(key.Setting))
            continue;
        lines << QStringLiteral("; %1").arg(QString::fromUtf8(key.Comment));
        lines << QStringLiteral("%1 = %2").arg(QLatin1String(key.Key), ValueText(key, s));
    }
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

// Everything is gathered in a local `out` and moved to *config only after the last check, so a
// failed read leaves the caller's config as it was. Reading stops at the first fault.
bool ParseConfig(const QByteArray& text, TSavedConfig* config, QString* error) {
    const auto fail = [error](int line, const QString& what) {
        if (error)
            *error = line > 0 ? QStringLiteral("строка %1: %2").arg(line).arg(what) : what;
        return false;
    };
    TSavedConfig out;
    QString section;
    QStringList seen;
    bool rangeLower = false;
    bool rangeUpper = false;
    const QList<QByteArray> rows = text.split('\n');
    for (int i = 0; i < rows.size(); ++i) {
        const int number = i + 1;
        // Trimming also drops the CR left by the split, so a file saved with CR LF ends reads the
        // same.
        const QString row = QString::fromUtf8(rows[i]).trimmed();
        if (row.isEmpty() || row.startsWith(QLatin1Char(';')) || row.startsWith(QLatin1Char('#')))
            continue;
        if (row.startsWith(QLatin1Char('['))) {
            if (!row.endsWith(QLatin1Char(']')))
                return fail(number, QStringLiteral("нет закрывающей скобки раздела"));
            section = row.mid(1, row.size() - 2).trimmed();
            if (section != kDeviceSection && section != kSettingsSection)
                return fail(number, QStringLiteral("неизвестный раздел [%1]").arg(section));
            continue;
        }
        // The first "=" divides the row; later ones belong to the value.
        const qsizetype equals = row.indexOf(QLatin1Char('='));
        if (equals < 0)
            return fail(number, QStringLiteral("нет знака «=»: %1").arg(row));
        const QString key = row.left(equals).trimmed();
        const QString value = row.mid(equals + 1).trimmed();
        // The section is part of the name, so a key repeated after its section is opened a second
        // time is still caught, and no later value silently replaces an earlier one.
        if (seen.contains(section + QLatin1Char('/') + key))
            return fail(number, QStringLiteral("ключ %1 повторяется").arg(key));
        seen << section + QLatin1Char('/') + key;
        if (section == kDeviceSection) {
            if (key == QStringLiteral("Kind")) {
                if (value != QStringLiteral("ЛМ-310") && value != QStringLiteral("ЛМ-320"))
                    return fail(number, QStringLiteral("неизвестный тип прибора «%1»").arg(value));
                out.Kind = value;
            } else if (key == QStringLiteral("Serial")) {
                if (value.isEmpty())
                    return fail(number, QStringLiteral("пустой серийный номер"));
                out.Serial = value;
            } else if (key == QStringLiteral("Saved")) {
                out.Saved = QDateTime::fromString(value, Qt::ISODate);
                if (!out.Saved.isValid())
                    return fail(number, QStringLiteral("время «%1» не прочитано").arg(value));
            } else {
                return fail(number, QStringLiteral("неизвестный ключ %1").arg(key));
            }
            continue;
        }
        // Unknown sections were refused above and the device section is done, so this is a key
        // that stands before the first section heading.
        if (section != kSettingsSection)
            return fail(number, QStringLiteral("ключ %1 вне раздела").arg(key));
        const TKey* known = FindKey(key);
        if (!known)
            return fail(number, QStringLiteral("неизвестная настройка %1").arg(key));
        if (!StoreValue(*known, value, *out.Settings))
            return fail(number, QStringLiteral("значение «%1» не подходит для %2").arg(value, key));
        // One limit alone must not make RangeLimits known, or the other would pass for a read
        // value while holding the stream's default. Hence the two flags here, and the setting is
        // marked only after the loop.
        rangeLower |= known->Number == &TMeasStream::LowerRange;
        rangeUpper |= known->Number == &TMeasStream::UpperRange;
        if (known->Setting != TSetting::RangeLimits)
            out.Settings->SetKnown(known->Setting);
        out.Settings->SettingsKnown = true;
    }
    if (rangeLower != rangeUpper)
        return fail(0, QStringLiteral("в файле только один из пределов: нужны LowerRange и "
                                      "UpperRange"));
    // The flags are equal by now, so either one tells whether both limits were read; with neither
    // in the file the setting is marked unknown.
    out.Settings->SetKnown(TSetting::RangeLimits, rangeLower);
    // Kind and Serial are required, Saved is not: without that key the time stays a null
    // QDateTime.
    if (out.Kind.isEmpty())
        return fail(0, QStringLiteral("в файле нет типа прибора (Kind в разделе [Прибор])"));
    if (out.Serial.isEmpty())
        return fail(0, QStringLiteral("в файле нет серийного номера (Serial в разделе [Прибор])"));
    *config = std::move(out);
    return true;
}

std::vector<TConfigDifference> Compare(const TMeasStream& saved, const TMeasStream& now) {
    std::vector<TConfigDifference> out;
    const QString notRead = QStringLiteral("не прочитано");
    for (const TKey& key : Keys()) {
        const bool inSaved = saved.Knows(key.Setting);
        const bool inNow = now.Knows(key.Setting);
        // A setting neither side knows has nothing to compare and gets no line.
        if (!inSaved && !inNow)
            continue;
        TConfigDifference d;
        d.Name = QString::fromUtf8(key.Name);
        d.Saved = inSaved ? ValueText(key, saved) : notRead;
        d.Now = inNow ? ValueText(key, now) : notRead;
        // Known on one side only always counts as a difference. Numbers go through SameNumber and
        // not their texts, so two lines may show slightly different digits with Differs false;
        // flags and bytes have one text per value and compare by it.
        if (inSaved != inNow)
            d.Differs = true;
        else if (key.Kind == TValueKind::Number)
            d.Differs = !SameNumber(saved.*key.Number, now.*key.Number);
        else
            d.Differs = d.Saved != d.Now;
        out.push_back(d);
    }
    return out;
}

} // namespace changes
