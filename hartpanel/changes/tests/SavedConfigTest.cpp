// The saved configuration: what a stream knows goes to the file and comes back, what it does
// not know stays unknown; a damaged file is refused naming its line; two configurations are
// compared setting by setting.
#include "SavedConfig.h"

#include <gtest/gtest.h>

namespace {

// Each value is paired with its known flag, as a value without the flag counts as not read.
// SecondElectrodeCheck is left out on purpose: the tests below need one setting that stays
// unknown.
void Fill(TMeasStream& s) {
    s.AutoTemperature = false;
    s.SetKnown(TSetting::AutoTemperature);
    s.ManualTemperature = 25.5;
    s.SetKnown(TSetting::ManualTemperature);
    s.RangeUnitKind = 0;
    s.LowerRange = 2;
    // This is what the float nearest to 12.1 becomes when widened to double. The round trip below
    // compares it exactly, so the file must keep enough digits to restore it.
    s.UpperRange = 12.100000381469727; // a float of the wire
    s.SetKnown(TSetting::RangeUnitKind);
    // One flag covers both LowerRange and UpperRange, which is why a file giving just one of them
    // is refused further down.
    s.SetKnown(TSetting::RangeLimits);
    s.Damping = 7;
    s.SetKnown(TSetting::Damping);
    s.AnalogMode = 1;
    s.SetKnown(TSetting::AnalogMode);
    s.FixedCurrent = 4.5;
    s.SetKnown(TSetting::FixedCurrent);
    s.FirstElectrodeCheck = true;
    s.SetKnown(TSetting::FirstElectrodeCheck);
    s.ParamEi = -12;
    s.SetKnown(TSetting::ParamEi);
    s.CalibrationAllowed = true;
    s.SetKnown(TSetting::CalibrationAllowed);
    s.SettingsKnown = true;
}

const QDateTime kSaved(QDate(2026, 12, 18), QTime(7, 30, 5));

TEST(SavedConfig, KnownSettingsComeBackAndUnknownStayUnknown) {
    TMeasStream s(1);
    Fill(s);
    const QByteArray text = changes::ConfigText("ЛМ-310", "0A1B2C", kSaved, s);
    EXPECT_TRUE(text.contains("; Конфигурация анализатора"));
    // A setting that was not read leaves no key in the file at all, so reading the file back
    // cannot mistake a default for a known value.
    EXPECT_FALSE(text.contains("SecondElectrodeCheck"));
    changes::TSavedConfig back;
    QString error;
    // On failure the parser's message is printed and the test stops here, before Settings is
    // dereferenced.
    ASSERT_TRUE(changes::ParseConfig(text, &back, &error)) << error.toStdString();
    EXPECT_EQ(back.Kind, "ЛМ-310");
    EXPECT_EQ(back.Serial, "0A1B2C");
    EXPECT_EQ(back.Saved, kSaved);
    const TMeasStream& b = *back.Settings;
    // Walks the settings by number from 0 up to CalibrationAllowed. A setting numbered after it
    // would not be checked, so the bound has to move if one is added there.
    for (int i = 0; i <= static_cast<int>(TSetting::CalibrationAllowed); ++i)
        EXPECT_EQ(b.Knows(TSetting(i)), s.Knows(TSetting(i))) << i;
    EXPECT_EQ(b.ManualTemperature, 25.5);
    EXPECT_EQ(b.UpperRange, s.UpperRange);
    EXPECT_EQ(b.AnalogMode, 1);
    EXPECT_TRUE(b.FirstElectrodeCheck);
    EXPECT_EQ(b.ParamEi, -12);
    // Includes the setting unknown on both sides: two unknowns are no difference.
    for (const auto& d : changes::Compare(b, s))
        EXPECT_FALSE(d.Differs) << d.Name.toStdString();
}

TEST(SavedConfig, DamagedFilesAreRefusedNamingTheLine) {
    const QByteArray head = "[Прибор]\nKind = ЛМ-310\nSerial = 0A1B2C\n[Настройки]\n";
    const struct {
        QByteArray Text;
        const char* Error;
    } cases[] = {
        {head + "Damping = семь\n", "строка 5: значение «семь» не подходит для Damping"},
        {head + "Damping 7\n", "строка 5: нет знака «=»: Damping 7"},
        {head + "; comment\nColour = red\n", "строка 6: неизвестная настройка Colour"},
        {head + "Damping = 1\nDamping = 2\n", "строка 6: ключ Damping повторяется"},
        {head + "AutoTemperature = 2\n", "строка 5: значение «2» не подходит для AutoTemperature"},
        {head + "RangeUnitKind = 300\n", "строка 5: значение «300» не подходит для RangeUnitKind"},
        {"[Прибор\n", "строка 1: нет закрывающей скобки раздела"},
        {"[Другое]\n", "строка 1: неизвестный раздел [Другое]"},
        {"Damping = 1\n", "строка 1: ключ Damping вне раздела"},
        {"[Прибор]\nKind = ЛМ-999\n", "строка 2: неизвестный тип прибора «ЛМ-999»"},
        {"[Прибор]\nSaved = вчера\n", "строка 2: время «вчера» не прочитано"},
        {head + "LowerRange = 1\n",
         "в файле только один из пределов: нужны LowerRange и UpperRange"},
        {"[Прибор]\nSerial = 0A1B2C\n", "в файле нет типа прибора (Kind в разделе [Прибор])"},
        {"[Прибор]\nKind = ЛМ-320\n", "в файле нет серийного номера (Serial в разделе [Прибор])"},
    };
    for (const auto& c : cases) {
        changes::TSavedConfig config;
        QString error;
        EXPECT_FALSE(changes::ParseConfig(c.Text, &config, &error)) << c.Text.toStdString();
        EXPECT_EQ(error.toStdString(), c.Error);
    }
}

TEST(SavedConfig, CompareMarksEachDifference) {
    TMeasStream saved(1), now(1);
    // Both streams start out the same, so each difference found comes from the changes made to the
    // second one below.
    Fill(saved);
    Fill(now);
    now.Damping = 9;
    // Only the flag is cleared and the value stays true. The expected text "1 / не прочитано"
    // shows that the comparison goes by the flag, not by the value left behind.
    now.SetKnown(TSetting::CalibrationAllowed, false);
    now.SecondElectrodeCheck = true;
    now.SetKnown(TSetting::SecondElectrodeCheck);
    // Neighbouring floats near 12 lie about 0.00000095 apart, so 12.1000004 and the saved
    // 12.100000381469727 round to the same float. An exact comparison of doubles would report a
    // change nobody made.
    now.UpperRange = 12.1000004; // the same float
    QStringList differing;
    for (const auto& d : changes::Compare(saved, now))
        if (d.Differs)
            differing << QStringLiteral("%1: %2 / %3").arg(d.Name, d.Saved, d.Now);
    // The order is part of the check: damping, second electrode, calibration. The upper limit must
    // not appear.
    EXPECT_EQ(differing,
              (QStringList{"Усреднение, с: 7 / 9", "Контроль второго электрода: не прочитано / 1",
                           "Выполнение градуировки: 1 / не прочитано"}));
}

} // namespace
