// The settings page's handlers without a line: the units choice, the limits' editing, the mode
// lists and the stored settings shown.
#include "PagesFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

// The settings page's own handlers.
class SettingsHandlersTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so page contents and stream values set in one
    // test never reach the next.
    TPagesFixture f;
};

// Choosing units discards both limits. In this test мг/л puts 0 in the lower one and offers five
// upper limits with none chosen, while pH leaves both empty with nothing to pick.
TEST_F(SettingsHandlersTest, RangeUnitsChoice) {
    f.Select(kDevice320);
    TSettingsPage& s = f.S();
    s.cbRangeUnits->setCurrentIndex(0);
    // Setting the index from code does not emit the combo box's activated signal, so the handler
    // is called directly.
    s.cbRangeUnitsSelect();
    EXPECT_EQ(s.lbLow->text(), "мг/л");
    EXPECT_EQ(s.lbHigh->text(), "мг/л");
    EXPECT_EQ(s.edLower->text(), "0");
    EXPECT_EQ(s.cbHigh->count(), 5);
    EXPECT_EQ(s.cbHigh->itemText(0), "0,01");
    EXPECT_EQ(s.cbHigh->currentText(), "");

    f.Select(kDevice310);
    s.cbRangeUnits->setCurrentIndex(1);
    // Both limits get text first, so that the empty fields below show the handler cleared them.
    s.edLower->setText("7");
    s.cbHigh->setEditText("9,00");
    s.cbRangeUnitsSelect();
    EXPECT_EQ(s.lbLow->text(), "pH");
    EXPECT_EQ(s.edLower->text(), "");
    EXPECT_EQ(s.cbHigh->count(), 0);
    EXPECT_EQ(s.cbHigh->currentText(), "");
}

TEST_F(SettingsHandlersTest, LowerLimitAndUpperLimitEditing) {
    TSettingsPage& s = f.S();
    s.cbHigh->setEditText("5");
    s.cbHighChange(); // no units chosen: no upper limit can be typed
    EXPECT_EQ(s.cbHigh->currentText(), "");

    s.cbRangeUnits->setCurrentIndex(1);
    // The text change alone refills the upper limits, with no handler call: 15 gives eight
    // entries.
    s.edLower->setText("15");
    EXPECT_EQ(s.cbHigh->count(), 8);
    s.cbHigh->setEditText("16");
    s.cbHighChange();
    EXPECT_EQ(s.cbHigh->currentText(), "16");
    // A lower limit that is not a number empties the list and also drops the 16 already typed.
    s.edLower->setText("x");
    EXPECT_EQ(s.cbHigh->count(), 0);
    EXPECT_EQ(s.cbHigh->currentText(), "");
}

TEST_F(SettingsHandlersTest, ModeListsEnableTheirValues) {
    TSettingsPage& s = f.S();
    EXPECT_FALSE(s.edTempMeas->isEnabled());
    EXPECT_FALSE(s.edAnalogValue->isEnabled());
    s.cbTempMeas->setCurrentIndex(0);
    s.cbTempMeasSelect();
    EXPECT_TRUE(s.edTempMeas->isEnabled());
    s.cbTempMeas->setCurrentIndex(1);
    s.cbTempMeasSelect();
    EXPECT_FALSE(s.edTempMeas->isEnabled());
    s.cbAnalog->setCurrentIndex(1);
    s.cbAnalogSelect();
    EXPECT_TRUE(s.edAnalogValue->isEnabled());
    // Clearing the page leaves the enabled state as it was.
    s.Clear();
    EXPECT_TRUE(s.edAnalogValue->isEnabled());
    // The selection is gone although the value field stays enabled, so the enabled state does not
    // tell whether a mode is chosen.
    EXPECT_EQ(s.cbAnalog->currentIndex(), -1);
}

TEST_F(SettingsHandlersTest, StoredSettingsShownWithoutHandlers) {
    f.S().edLower->setText("3");
    f.Select(kDevice320); // nothing received yet: the page is emptied
    EXPECT_EQ(f.S().edLower->text(), "");

    TMeasStream& stream = *f.Project->FindStream(kDevice320);
    stream.SettingsKnown = true;
    stream.RangeUnitKind = lmcmd::kUnitGramPerLitre;
    stream.LowerRange = 0.001;
    stream.UpperRange = 0.05;
    stream.AutoTemperature = true;
    stream.ManualTemperature = 22.25;
    stream.Damping = 12.6;
    stream.AnalogMode = lmcmd::kAnalogOff;
    stream.SecondResistHigh = 150;
    stream.SecondElectrodeCheck = true;
    stream.CalibrationAllowed = true;
    stream.FirstResistLow = 7; // no answer told it
    // A value shows only if its setting is marked known. RangeLimits covers both limits, and
    // FirstElectrodeCheck is marked without being assigned above, so its default is shown.
    for (TSetting told : {TSetting::RangeUnitKind, TSetting::RangeLimits, TSetting::AutoTemperature,
                          TSetting::ManualTemperature, TSetting::Damping, TSetting::AnalogMode,
                          TSetting::SecondResistHigh, TSetting::FirstElectrodeCheck,
                          TSetting::SecondElectrodeCheck, TSetting::CalibrationAllowed})
        stream.SetKnown(told);
    // Selecting the same device again makes the page reload from the stream just filled.
    f.Select(kDevice320);
    TSettingsPage& s = f.S();
    EXPECT_EQ(s.cbRangeUnits->currentText(), "мг/л");
    // The stream holds grams per litre and the page shows мг/л: 0.001 becomes 1,00 and 0.05
    // becomes 50,00.
    EXPECT_EQ(s.edLower->text(), "1,00");
    EXPECT_EQ(s.cbHigh->currentText(), "50,00");
    EXPECT_EQ(s.cbHigh->count(), 5); // rebuilt through the lower limit's change
    EXPECT_EQ(s.cbTempMeas->currentIndex(), 1);
    // 22.25 is exact in binary, so this pins a half being rounded up to 22,3 and not to the even
    // 22,2.
    EXPECT_EQ(s.edTempMeas->text(), "22,3");
    EXPECT_FALSE(s.edTempMeas->isEnabled()); // no selection handler ran
    // Damping is shown in whole seconds, so 12.6 reads 13.
    EXPECT_EQ(s.edAverage->text(), "13");
    // The mode is known here, yet kAnalogOff selects no entry; -1 therefore does not by itself
    // mean an unread mode.
    EXPECT_EQ(s.cbAnalog->currentIndex(), -1);
    EXPECT_EQ(s.edResistHigh2->text(), "150,0");
    EXPECT_EQ(s.edResistLow1->text(), ""); // not known: empty, so never sent
    EXPECT_EQ(s.edResistHigh1->text(), "");
    EXPECT_EQ(s.edAnalogValue->text(), "");
    EXPECT_EQ(s.cbMeasEl->currentIndex(), 1);
    EXPECT_EQ(s.cbCompEl->currentIndex(), 0);
    EXPECT_EQ(s.cbGradAllow->currentText(), "Разрешено");
    EXPECT_EQ(s.lbSetEl2->text(), "Измерительный pH");
    EXPECT_FALSE(s.edResistHigh2->isHidden());
    EXPECT_EQ(f.C().lbPHi->text(), "pXi");

    // Going back must undo the device-dependent parts on both pages: the second electrode's
    // fields, the unit list and the labels.
    f.Select(kDevice310);
    EXPECT_TRUE(s.edResistHigh2->isHidden());
    EXPECT_EQ(s.cbRangeUnits->itemText(0), "мВ");
    EXPECT_EQ(f.C().lbEl2->text(), "Сравнения");
    EXPECT_TRUE(f.C().edControlPHMeas->isHidden());
}

} // namespace
