// The rules of one device: a table of settings and record sequences, and the transitions each
// record brings.
#include "AlarmRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace alarms;

namespace {

// One record of a case and what it is to bring: "" nothing, else "<kind>+" raised or
// "<kind>-" cleared, several split by spaces, in the order of the kinds.
struct TStep {
    TReading Reading;
    std::string Expected;
};

// UnitKind 0 matches the ValueUnitKind of PhLimits, so the value is compared as it stands. Status
// keeps its default, which the rules take as a clean answer: with DeviceStatusAlarm on, Ph(7)
// raises nothing and clears ST.
TReading Ph(double value, double temperature = 25) {
    TReading r;
    r.UnitKind = 0;
    r.Value = value;
    r.Temperature = temperature;
    return r;
}
// The default current of 12 lies inside the 4 to 20 limits of the loop current case, so a case
// sets it only where the current itself matters.
TReading Reading(uint8_t unitKind, double value, double current = 12) {
    TReading r;
    r.UnitKind = unitKind;
    r.Value = value;
    r.Current = current;
    return r;
}
// Carries pH 7, inside the limits, so a transition can only come from the status. The text holds
// the status in decimal, which lets a test tell that it was passed on: 0x1000 gives "текст 4096".
TReading Status(uint16_t status) {
    TReading r = Ph(7);
    r.Status = status;
    r.StateText = QStringLiteral("текст %1").arg(status);
    return r;
}

// Gives the short codes the expected strings use. The value kinds fall through to KindName, whose
// names (H, HH, L) are short already.
std::string Short(TAlarmKind kind) {
    switch (kind) {
    case TAlarmKind::TemperatureLow:
        return "TL";
    case TAlarmKind::TemperatureHigh:
        return "TH";
    case TAlarmKind::DeviceStatus:
        return "ST";
    case TAlarmKind::NoAnswer:
        return "NA";
    default:
        return KindName(kind).toStdString();
    }
}

// Keeps the order in which Evaluate returned the transitions, so comparing the text checks the
// order too: pH 10.5 on fresh rules must give "H+ HH+", not "HH+ H+".
std::string Describe(const std::vector<TRuleTransition>& transitions) {
    std::string text;
    for (const TRuleTransition& t : transitions) {
        if (!text.empty())
            text += ' ';
        text += Short(t.Kind) + (t.Transition == TTransition::Raised ? "+" : "-");
    }
    return text;
}

// The base the cases vary. With Delay 1 a single reading at a limit raises, and with the status
// and no-answer alarms off only the value kinds can answer. The deadband of 0.2 means H clears
// below 8.8, HH below 9.8 and L above 6.7.
TDeviceAlarmSettings PhLimits() {
    TDeviceAlarmSettings s;
    s.Enabled = true;
    s.ValueUnitKind = 0;
    s.Low = 6.5;
    s.High = 9.0;
    s.HighHigh = 10.0;
    s.Deadband = 0.2;
    s.Delay = 1;
    s.DeviceStatusAlarm = false;
    s.NoAnswerCount = 0;
    return s;
}

// The steps run in order on one set of rules, so an expected text depends on the alarms and runs
// the earlier steps left behind.
struct TCase {
    const char* Name;
    TDeviceAlarmSettings Settings;
    std::vector<TStep> Steps;
};

// Takes the settings by value, so the change stays within one case. A plain function pointer
// accepts only lambdas that capture nothing.
TDeviceAlarmSettings With(TDeviceAlarmSettings s, void (*change)(TDeviceAlarmSettings&)) {
    change(s);
    return s;
}

// Both stand for a failed poll and count in the same run: two kNoAnswer and one kLinkError reach a
// NoAnswerCount of 3. Neither of them raises the device status alarm.
const uint16_t kNoAnswer = 0xFFFF, kLinkError = 0xFFFE;

// Raising includes the limit itself, while clearing needs a value strictly past the deadband: with
// H 9.0, 9.0 raises, 8.8 still holds and 8.79 clears. Several steps sit right on these edges, so a
// changed comparison shows up here.
std::vector<TCase> Cases() {
    return {
        {"inside makes nothing", PhLimits(), {{Ph(7), ""}, {Ph(8.99), ""}, {Ph(6.51), ""}}},
        {"at the limit raises, once",
         PhLimits(),
         {{Ph(8), ""}, {Ph(9.0), "H+"}, {Ph(9.5), ""}, {Ph(9.9), ""}}},
        {"back inside by the deadband clears",
         PhLimits(),
         {{Ph(9.1), "H+"}, {Ph(8.85), ""}, {Ph(8.8), ""}, {Ph(8.79), "H-"}, {Ph(8.5), ""}}},
        {"noise inside the deadband makes no transition",
         PhLimits(),
         {{Ph(9.05), "H+"},
          {Ph(8.95), ""},
          {Ph(9.02), ""},
          {Ph(8.81), ""},
          {Ph(9.0), ""},
          {Ph(8.9), ""}}},
        {"raised again after a clear",
         PhLimits(),
         {{Ph(9.1), "H+"}, {Ph(8.0), "H-"}, {Ph(9.2), "H+"}}},
        {"HH and H both active, cleared each by its own limit",
         PhLimits(),
         {{Ph(10.5), "H+ HH+"}, {Ph(9.5), "HH-"}, {Ph(10.1), "HH+"}, {Ph(7), "H- HH-"}}},
        {"low limits: at or below, cleared above L + deadband",
         PhLimits(),
         {{Ph(6.5), "L+"}, {Ph(6.6), ""}, {Ph(6.7), ""}, {Ph(6.71), "L-"}}},
        {"delay: only a run of readings past the limit raises",
         With(PhLimits(), [](TDeviceAlarmSettings& s) { s.Delay = 3; }),
         {{Ph(9.1), ""},
          {Ph(9.2), ""},
          {Ph(8.9), ""}, // the run breaks
          {Ph(9.1), ""},
          {Ph(9.1), ""},
          {Ph(9.1), "H+"},
          {Ph(9.3), ""},
          {Ph(8.0), "H-"}}},
        {"a failed poll neither counts towards the delay nor breaks the run",
         With(PhLimits(), [](TDeviceAlarmSettings& s) { s.Delay = 2; }),
         {{Ph(9.1), ""}, {Status(kNoAnswer), ""}, {Ph(9.1), "H+"}}},
        {"disabled device raises nothing",
         With(PhLimits(), [](TDeviceAlarmSettings& s) { s.Enabled = false; }),
         {{Ph(12), ""}, {Ph(1), ""}}},
        {"a reading in mV is not compared with pH limits",
         PhLimits(),
         {{Reading(1, 150.0), ""}, {Reading(1, -400.0), ""}, {Ph(9.5), "H+"}}},
        {"unknown unit is not compared", PhLimits(), {{Reading(0xFF, 12.0), ""}}},
        {"g/l read against mg/l limits",
         With(PhLimits(),
              [](TDeviceAlarmSettings& s) {
                  // The limits are in mg/l but the readings come in g/l, so the rules multiply by
                  // 1000 first: 0.0100 becomes 10.0 and raises, 0.0095 becomes 9.5 and holds,
                  // 0.0089 becomes 8.9, below 10 - 1, and clears.
                  s.ValueUnitKind = 3;
                  s.Low.reset();
                  s.High = 10.0; // mg/l
                  // The HH of 10.0 from PhLimits would coincide with H and add "HH+" to the second
                  // step.
                  s.HighHigh.reset();
                  s.Deadband = 1.0;
              }),
         {{Reading(3, 0.0099), ""},
          {Reading(3, 0.0100), "H+"},
          {Reading(3, 0.0095), ""},
          {Reading(3, 0.0089), "H-"},
          {Reading(3, 9.0), "H+"},   // 9 g/l = 9000 mg/l
          {Reading(2, 0.001), ""}}}, // pNa is not concentration
        {"loop current limits read every answer's current",
         With(PhLimits(),
              [](TDeviceAlarmSettings& s) {
                  // With this kind the limits are held against Current, whatever unit the value
                  // came in: the reading of 100.0 in another unit raises H through its current of
                  // 20.5.
                  s.ValueUnitKind = 5;
                  s.Low = 4.0;
                  s.High = 20.0;
                  // Left at 10.0, HH would already be raised by the ordinary current of 12.
                  s.HighHigh.reset();
                  // H clears below 19.5, so 19.6 holds the alarm and 19.4 ends it.
                  s.Deadband = 0.5;
              }),
         {{Reading(0, 7.0, 12.0), ""},
          {Reading(1, 100.0, 20.5), "H+"},
          {Reading(0, 7.0, 19.6), ""},
          {Reading(0, 7.0, 19.4), "H-"},
          {Reading(0, 7.0, 3.9), "L+"}}},
        {"temperature limits",
         With(PhLimits(),
              [](TDeviceAlarmSettings& s) {
                  // Temperature limits have a deadband of their own: TH raises at 40 and clears
                  // below 39, TL raises at 5 or less and clears above 6. The pH of 7 keeps the
                  // value kinds quiet meanwhile.
                  s.TemperatureLow = 5.0;
                  s.TemperatureHigh = 40.0;
                  s.TemperatureDeadband = 1.0;
              }),
         {{Ph(7, 25), ""},
          {Ph(7, 40), "TH+"},
          {Ph(7, 39.5), ""},
          {Ph(7, 38.9), "TH-"},
          {Ph(7, 4), "TL+"},
          {Ph(7, 6.1), "TL-"}}},
        {"device status: response code or status bits raise, a clean answer clears",
         With(PhLimits(), [](TDeviceAlarmSettings& s) { s.DeviceStatusAlarm = true; }),
         {{Ph(7), ""},
          {Status(0x1000), "ST+"}, // more status available
          {Status(0x1000), ""},
          {Status(0x0020), ""}, // another wrong answer: still the same alarm
          {Ph(7), "ST-"},
          {Status(kNoAnswer), ""},
          {Status(kLinkError), ""}}},
        {"device status off", PhLimits(), {{Status(0x1000), ""}, {Status(0x0010), ""}}},
        {"a refused answer tells no value",
         With(PhLimits(), [](TDeviceAlarmSettings& s) { s.DeviceStatusAlarm = true; }),
         {{[] {
               // A value of 12 would pass both H and HH, so "ST+" alone shows that the value of a
               // refused answer is not evaluated.
               TReading r = Status(0x0010);
               r.Value = 12;
               return r;
           }(),
           "ST+"}}},
        {"no answer: the configured count of failed polls in a row",
         With(PhLimits(), [](TDeviceAlarmSettings& s) { s.NoAnswerCount = 3; }),
         {{Status(kNoAnswer), ""},
          {Status(kLinkError), ""},
          {Ph(7), ""}, // the run breaks
          {Status(kNoAnswer), ""},
          {Status(kNoAnswer), ""},
          {Status(kLinkError), "NA+"},
          {Status(kNoAnswer), ""},
          {Ph(7), "NA-"}}},
        {"no answer never when the count is 0",
         PhLimits(),
         {{Status(kNoAnswer), ""}, {Status(kNoAnswer), ""}, {Status(kNoAnswer), ""}}},
        {"answer after no answer clears and evaluates the value",
         With(PhLimits(), [](TDeviceAlarmSettings& s) { s.NoAnswerCount = 1; }),
         {{Status(kNoAnswer), "NA+"}, {Ph(9.5), "H+ NA-"}}},
    };
}

} // namespace

TEST(AlarmRules, SequencesBringTheirTransitions) {
    for (const TCase& c : Cases()) {
        // Fresh rules for each case, since active alarms and runs would otherwise carry over into
        // the next one.
        TAlarmRules rules(c.Settings);
        for (size_t i = 0; i < c.Steps.size(); ++i)
            EXPECT_EQ(Describe(rules.Evaluate(c.Steps[i].Reading)), c.Steps[i].Expected)
                << c.Name << ", record " << i + 1;
    }
}

TEST(AlarmRules, TextsAndValuesInTheUnitOfTheLimits) {
    struct TText {
        TDeviceAlarmSettings Settings;
        TReading Reading;
        // Expected in the unit of the limits, not of the reading, and 0 for a status alarm, which
        // measures nothing.
        double Value;
        QString Text;
    };
    // 0.0125 g/l is 12.5 mg/l. HH is removed because it would raise as well, and each row must
    // bring exactly one transition; the L of 6.5 left from PhLimits is not reached.
    TDeviceAlarmSettings mg = PhLimits();
    mg.ValueUnitKind = 3;
    mg.High = 10.0;
    mg.HighHigh.reset();
    // Only the text is rounded: 41.26 is shown as 41,3 while Value stays 41.26.
    TDeviceAlarmSettings hot = PhLimits();
    hot.TemperatureHigh = 40;
    TDeviceAlarmSettings status = PhLimits();
    status.DeviceStatusAlarm = true;
    const std::vector<TText> table = {
        {PhLimits(), Ph(9.123), 9.123, "pH 9,12 выше H 9,00"},
        {PhLimits(), Ph(6.0), 6.0, "pH 6,00 ниже L 6,50"},
        {mg, Reading(3, 0.0125), 12.5, "12,500 мг/л выше H 10,000 мг/л"},
        {hot, Ph(7, 41.26), 41.26, "Т 41,3 °C выше 40,0 °C"},
        {status, Status(0x1000), 0, "текст 4096"},
    };
    for (const TText& t : table) {
        TAlarmRules rules(t.Settings);
        const std::vector<TRuleTransition> out = rules.Evaluate(t.Reading);
        // Has to stop the test, for out[0] is read right after it.
        ASSERT_EQ(out.size(), 1u) << t.Text.toStdString();
        EXPECT_DOUBLE_EQ(out[0].Value, t.Value) << t.Text.toStdString();
        EXPECT_EQ(out[0].Text, t.Text);
    }
}

TEST(AlarmRules, ActiveSetFromOutsideClearsLikeOne) {
    // Restored from the files: active without the reading that raised it.
    TAlarmRules rules(PhLimits());
    rules.SetActive(TAlarmKind::High, true);
    // 9.5 is past H, but H is already active, so it is not raised a second time.
    EXPECT_EQ(Describe(rules.Evaluate(Ph(9.5))), "");
    // 7.0 is below 8.8, and an alarm set from outside ends by the same deadband rule as one raised
    // by a reading.
    EXPECT_EQ(Describe(rules.Evaluate(Ph(7.0))), "H-");
}
