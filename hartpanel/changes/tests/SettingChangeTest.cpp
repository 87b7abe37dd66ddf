// The "before/after" of a page's fields, the question that lists them and the account after
// the writes.
#include "SettingChange.h"
#include "ConfigChangedWatch.h"

#include <gtest/gtest.h>

namespace {

using changes::TOutcome;
using changes::TPageField;
using changes::TSettingChange;

TEST(SettingChange, DiffListsTheChangedFieldsInPageOrder) {
    const std::vector<TPageField> before = {
        {"Усреднение", "2,00"}, {"Выход", "Включен"}, {"Нижний предел", ""}, {"Ток", "4,00"}};
    // The result follows the order of the new fields: "Выход" comes first although "Усреднение"
    // leads the old page. Fields missing from the new list are not reported, and one without an
    // old value gets an empty "before".
    const struct {
        const char* Case;
        std::vector<TPageField> After;
        std::vector<TSettingChange> Expected;
    } cases[] = {
        {"nothing changed", before, {}},
        {"two changed",
         {{"Выход", "Стоп"}, {"Усреднение", "7,00"}},
         {{"Выход", "Включен", "Стоп"}, {"Усреднение", "2,00", "7,00"}}},
        {"not read before", {{"Нижний предел", "3,00"}}, {{"Нижний предел", "", "3,00"}}},
        {"field not on the old page", {{"Верхний предел", "9"}}, {{"Верхний предел", "", "9"}}},
        {"an empty field writes nothing", {{"Усреднение", ""}}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(changes::Diff(before, c.After), c.Expected) << c.Case;
}

TEST(SettingChange, SameValueDecidesForNumbers) {
    // Compares numbers instead of texts, so "2,00" and "2" are both 2 and make no change. The
    // field's name is passed first and ignored here.
    const auto sameNumber = [](const QString&, const QString& a, const QString& b) {
        return QLocale(QLocale::Russian).toDouble(a) == QLocale(QLocale::Russian).toDouble(b);
    };
    EXPECT_TRUE(changes::Diff({{"Усреднение", "2,00"}}, {{"Усреднение", "2"}}, sameNumber).empty());
    // Without the function the texts decide, and the same pair counts as a change.
    EXPECT_EQ(changes::Diff({{"Усреднение", "2,00"}}, {{"Усреднение", "2"}}).size(), 1u);
}

TEST(SettingChange, QuestionHasOneLinePerSetting) {
    const QString text = changes::QuestionText(
        "1 (ЛМ-310, 0A1B2C)", {{"Выход", "Включен", "Стоп"}, {"Нижний предел", "", "3,00"}});
    // An empty old value is shown as "не прочитано", so the operator does not take it for an empty
    // setting.
    EXPECT_EQ(text, "Записать в прибор 1 (ЛМ-310, 0A1B2C):\n"
                    "Выход: Включен → Стоп\n"
                    "Нижний предел: не прочитано → 3,00");
}

TEST(SettingChange, ReportSaysWhatWasWrittenAndWhatNot) {
    const TSettingChange a{"Выход", "Включен", "Стоп"};
    const TSettingChange b{"Усреднение", "2", "7"};
    // Answered writes are joined in one sentence and the others follow on a second line with their
    // reason. The device's own text is put in brackets when there is one. With no answered write
    // the first line says that nothing was written.
    const struct {
        std::vector<changes::TWriteResult> Results;
        bool All;
        QString Text;
    } cases[] = {
        {{{a, TOutcome::Answered, ""}, {b, TOutcome::Answered, ""}},
         true,
         "Записано: Выход = Стоп; Усреднение = 7."},
        {{{a, TOutcome::Answered, ""}, {b, TOutcome::Refused, "код 7"}},
         false,
         "Записано: Выход = Стоп.\nНе записано: Усреднение = 7: отказ прибора (код 7)."},
        {{{a, TOutcome::NoAnswer, ""}},
         false,
         "Ничего не записано.\nНе записано: Выход = Стоп: прибор не ответил."},
    };
    for (const auto& c : cases) {
        // A single outcome other than Answered is enough to make this false, even when the
        // remaining writes went through.
        EXPECT_EQ(changes::AllAnswered(c.Results), c.All);
        EXPECT_EQ(changes::ReportText(c.Results), c.Text);
    }
}

TEST(SettingChange, RecordsCarryTheWriteAndItsOutcome) {
    const QDateTime time(QDate(2026, 12, 18), QTime(8, 0));
    // Time, user, device and serial number are given once for the whole batch, while the setting,
    // its values, the outcome and the answer come from each result.
    const auto records = changes::Records({{{"Выход", "", "Стоп"}, TOutcome::Refused, "код 7"}},
                                          time, "op", 3, "0A1B2C");
    // Stops the test before records[0] would reach into an empty list.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], (changes::TChangeRecord{time, "op", 3, "0A1B2C", "Выход", "", "Стоп",
                                                  TOutcome::Refused, "код 7"}));
}

TEST(ConfigChangedWatch, TellsEachAppearanceInTheRunOnce) {
    // One watch serves all steps and remembers the last state of each device, so the order of the
    // steps matters.
    changes::TConfigChangedWatch watch;
    // device, status byte, told; a device's first answer in a run only sets the start (device 0
    // answers first with the bit set: set before this run, by whoever)
    const struct {
        int Device;
        uint8_t Status;
        bool Told;
    } steps[] = {
        {1, 0x00, false}, {1, 0x40, true}, {1, 0x40, false}, {1, 0x41, false}, {0, 0x40, false},
        {1, 0x01, false}, {1, 0x40, true}, {0, 0xC0, false}, {0, 0x00, false}, {0, 0x40, true},
    };
    // Only bit 0x40 counts, and only when it goes from clear to set. Device 1 starts clear, is
    // told at 0x40, stays quiet at 0x40 and 0x41, clears at 0x01 and is told again. Device 0
    // starts with the bit set, keeps it at 0xC0, and is told only after 0x00 has cleared it. The
    // interleaved steps show that the devices do not disturb each other.
    for (size_t i = 0; i < std::size(steps); ++i)
        EXPECT_EQ(watch.Appeared(steps[i].Device, steps[i].Status), steps[i].Told) << i;
}

} // namespace
