// The pages' steps without a line: candidate upper limits, what "Применить" sends, empties or
// clears for each kind of input, and how the steps are run.
#include "PageSequences.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using pages::Edit;
using pages::TSettingsInput;
using pages::TStep;

// The Russian locale writes a decimal comma, so "21,5" parses under it; the cases also feed "4.5"
// to show that a full stop is taken as well.
const QLocale kRussian(QLocale::Russian, QLocale::Russia);

// A step as text: "131 01 sel 1" for a request, "edit 3" for a field edit.
std::string Describe(const TStep& step) {
    // The pointer form of get_if gives null when the step holds a request. The std::get below
    // throws for any third alternative, so a new kind of step needs its own branch here.
    if (const auto* edit = std::get_if<Edit>(&step))
        return "edit " + std::to_string(static_cast<int>(*edit));
    const auto& r = std::get<pages::TRequestStep>(step).Request;
    std::string text = std::to_string(r.Command);
    // A request without data adds nothing after its number, not even a space, so the expected
    // texts must not have a double or trailing space.
    if (!r.Data.empty()) {
        text += ' ';
        text += QByteArray(reinterpret_cast<const char*>(r.Data.data()),
                           static_cast<qsizetype>(r.Data.size()))
                    .toHex()
                    .toUpper()
                    .toStdString();
    }
    // The selector is optional, and its absence is part of what is compared: the range request 35
    // is expected without "sel", while request 129 is expected with it.
    if (r.Selector)
        text += " sel " + std::to_string(*r.Selector);
    return text;
}

std::vector<std::string> Describe(const std::vector<TStep>& steps) {
    std::vector<std::string> out;
    for (const TStep& s : steps)
        out.push_back(Describe(s));
    return out;
}

std::string E(Edit e) {
    return "edit " + std::to_string(static_cast<int>(e));
}

// Each case sets a few fields; the rest is a cleared page.
TEST(PageApplySequence, EachFieldRule) {
    struct Case {
        const char* name;
        TSettingsInput in;
        // Passed on as the second argument of SettingsApplySequence. When true, the second
        // electrode's two limits join the end of the sequence, and the first byte of request 35
        // differs (FD instead of 3B for units 1).
        bool lm320;
        std::vector<std::string> steps;
    };
    // Steps a cleared page always yields besides the case's own: the unparsable texts of
    // the temperature, the analog output and the resistance limits are emptied.
    const auto cleared = [](std::vector<std::string> own) {
        // The temperature edit stands first because the sequence treats the temperature before the
        // other fields, and the vectors are compared in order. Cases with a parsable temperature
        // cannot use this helper and list their steps themselves.
        std::vector<std::string> steps = {E(Edit::EmptyTempMeas)};
        steps.insert(steps.end(), own.begin(), own.end());
        return steps;
    };
    // The end of the sequence when no output is chosen and the first electrode's limits are empty.
    // A case that changes one of these fields has to spell out its own ending.
    const std::vector<std::string> tail310 = {E(Edit::ClearAnalog), E(Edit::EmptyAnalogValue),
                                              E(Edit::EmptyResistLow1), E(Edit::EmptyResistHigh1)};
    // Puts a case's own steps between the temperature edit and the ending, where the steps of the
    // range and the damping fall.
    auto with = [&](std::vector<std::string> own) {
        std::vector<std::string> steps = cleared(own);
        steps.insert(steps.end(), tail310.begin(), tail310.end());
        return steps;
    };

    std::vector<Case> cases;
    {
        TSettingsInput in;
        cases.push_back({"cleared page", in, false, with({})});
    }
    {
        TSettingsInput in;
        in.TempMode = 1; // "Автоматическое" with a parsable value: kept, not sent
        in.TempText = "21,5";
        std::vector<std::string> steps = {"131 00 sel 0"};
        steps.insert(steps.end(), tail310.begin(), tail310.end());
        cases.push_back({"automatic temperature", in, false, steps});
    }
    {
        TSettingsInput in;
        in.TempMode = 0; // "Ручное" with "4.5": the full stop counts as decimal separator too
        in.TempText = "4.5";
        // Mode first, value second. The data of 129 are one byte followed by a big-endian
        // single-precision float: 4.5 is 40900000, which gives 0040900000.
        std::vector<std::string> steps = {"131 01 sel 1", "129 0040900000 sel 0"};
        steps.insert(steps.end(), tail310.begin(), tail310.end());
        cases.push_back({"manual temperature with a full stop", in, false, steps});
    }
    {
        TSettingsInput in;
        in.TempMode = 0;
        in.TempText = "4,5 °C";
        // The mode goes out although the value cannot be read. Just the field is emptied, and no
        // 129 follows.
        std::vector<std::string> steps = {"131 01 sel 1", E(Edit::EmptyTempMeas)};
        steps.insert(steps.end(), tail310.begin(), tail310.end());
        cases.push_back({"manual temperature unparsable", in, false, steps});
    }
    {
        TSettingsInput in;
        in.LowerText = "2"; // a limit without units
        // Without units the limits have no meaning to send, so both fields and the units are reset
        // and no request 35 appears, even though "2" is a readable number.
        cases.push_back(
            {"limit without units", in, false,
             with({E(Edit::EmptyLower), E(Edit::ClearHigh), E(Edit::ClearRangeUnits)})});
    }
    {
        TSettingsInput in;
        in.RangeUnits = 1;
        in.LowerText = "2";
        in.HighText = "12";
        // The upper limit comes before the lower one in the data: 41400000 is 12 and 40000000 is
        // 2. Swapping them would still look plausible, so the order is pinned here.
        cases.push_back({"pH range 2..12", in, false, with({"35 3B4140000040000000"})});
    }
    {
        TSettingsInput in;
        in.RangeUnits = 0;
        in.HighText = "100";
        // One limit alone makes no range, so both limit fields are reset. The chosen units are
        // still sent, by request 44 instead of 35.
        cases.push_back({"mV units, upper only", in, false,
                         with({E(Edit::EmptyLower), E(Edit::ClearHigh), "44 24"})});
    }
    {
        TSettingsInput in;
        in.AverageText = "abc"; // damping text that does not parse stays and is not sent
        cases.push_back({"damping unparsable", in, false, with({})});
    }
    {
        TSettingsInput in;
        // With output choice 0 the typed 7 is ignored: the request carries a zero float and
        // selector 0, and neither the choice nor the value field is reset.
        in.Analog = 0;
        in.AnalogValueText = "7";
        cases.push_back(
            {"output on", in, false,
             cleared({"40 00000000 sel 0", E(Edit::EmptyResistLow1), E(Edit::EmptyResistHigh1)})});
    }
    {
        TSettingsInput in;
        in.Analog = 1; // "Стоп" without a value
        // The same steps as for the cleared page: a chosen stop whose current is missing is
        // cleared again and sends nothing.
        cases.push_back({"stop without value", in, false, with({})});
    }
    {
        TSettingsInput in;
        // Choice 0 means on. The first data byte and the selector are both 2 here and both 3 when
        // the first check is on too, so the two checks add up as 1 and 2.
        in.CompEl = 0; // only the second check chosen, on
        cases.push_back(
            {"second electrode only", in, false,
             cleared({E(Edit::ClearAnalog), E(Edit::EmptyAnalogValue), "133 0241200000 sel 2",
                      E(Edit::EmptyResistLow1), E(Edit::EmptyResistHigh1)})});
    }
    {
        TSettingsInput in; // ЛМ-320 also empties the second electrode's limits
        cases.push_back({"cleared page ЛМ-320", in, true,
                         cleared({E(Edit::ClearAnalog), E(Edit::EmptyAnalogValue),
                                  E(Edit::EmptyResistLow1), E(Edit::EmptyResistHigh1),
                                  E(Edit::EmptyResistLow2), E(Edit::EmptyResistHigh2)})});
    }
    {
        TSettingsInput in;
        in.RangeUnits = 1; // pNa 3..8 travels unchanged
        in.LowerText = "3";
        in.HighText = "8";
        // The spaces around the number are accepted: 2,5 becomes 40200000 behind the byte 08,
        // which repeats the selector 8.
        in.ResistLow2Text = " 2,5 ";
        cases.push_back(
            {"pNa range", in, true,
             cleared({"35 FD4100000040400000", E(Edit::ClearAnalog), E(Edit::EmptyAnalogValue),
                      E(Edit::EmptyResistLow1), E(Edit::EmptyResistHigh1), "129 0840200000 sel 8",
                      E(Edit::EmptyResistHigh2)})});
    }
    // Whole vectors are compared, so a missing, additional or misplaced step fails the case. No
    // known settings are passed, hence unchanged fields are not filtered out.
    for (const Case& c : cases)
        EXPECT_EQ(Describe(pages::SettingsApplySequence(c.in, c.lm320, kRussian)), c.steps)
            << c.name;
}

// Texts that are no number a single-precision float carries are handled exactly like text
// that does not parse, in every number field of the page.
TEST(PageApplySequence, NonFiniteAndOverflowingNumbersAreNotSent) {
    struct TField {
        const char* name;
        void (*set)(TSettingsInput&, const QString&);
    };
    // Each setter also prepares what makes its field count: manual mode for the temperature, units
    // and a valid opposite limit for the range, choice 1 for the current. Without that the field
    // would be ignored and the comparison would prove nothing.
    const TField fields[] = {
        {"temperature",
         [](TSettingsInput& in, const QString& t) {
             in.TempMode = 0;
             in.TempText = t;
         }},
        {"lower limit",
         [](TSettingsInput& in, const QString& t) {
             in.RangeUnits = 1;
             in.LowerText = t;
             in.HighText = "12";
         }},
        {"upper limit",
         [](TSettingsInput& in, const QString& t) {
             in.RangeUnits = 1;
             in.LowerText = "2";
             in.HighText = t;
         }},
        {"limit without units", [](TSettingsInput& in, const QString& t) { in.LowerText = t; }},
        {"damping", [](TSettingsInput& in, const QString& t) { in.AverageText = t; }},
        {"current",
         [](TSettingsInput& in, const QString& t) {
             in.Analog = 1;
             in.AnalogValueText = t;
         }},
        {"resistance 1 low", [](TSettingsInput& in, const QString& t) { in.ResistLow1Text = t; }},
        {"resistance 1 high", [](TSettingsInput& in, const QString& t) { in.ResistHigh1Text = t; }},
        {"resistance 2 low", [](TSettingsInput& in, const QString& t) { in.ResistLow2Text = t; }},
        {"resistance 2 high", [](TSettingsInput& in, const QString& t) { in.ResistHigh2Text = t; }},
    };
    for (const TField& field : fields) {
        TSettingsInput unparsable;
        field.set(unparsable, "x");
        // The plainly unparsable "x" supplies the expected steps, so this test follows the rule of
        // the field instead of repeating it. The true argument brings the second electrode's
        // fields into the sequence.
        const auto expected = Describe(pages::SettingsApplySequence(unparsable, true, kRussian));
        // 1e40 fits a double but exceeds the largest float, about 3.4e38, while 1e309 overflows
        // even a double. Checking the parsed double for finiteness alone would therefore let 1e40
        // through.
        for (const char* text : {"nan", "NaN", "inf", "-inf", "1e40", "-1e40", "1e309"}) {
            TSettingsInput in;
            field.set(in, text);
            EXPECT_EQ(Describe(pages::SettingsApplySequence(in, true, kRussian)), expected)
                << field.name << ": " << text;
        }
    }
}

// With the analyser's known settings given, a field that shows just what the analyser holds
// is not written again; a changed field is, and only its own request goes out.
TEST(PageApplySequence, OnlyWhatDiffersFromTheKnownSettingsIsWritten) {
    // Every case below starts from this page, so its values must be complete and parsable; an
    // empty limit here would add edits to all expected lists.
    TSettingsInput known;
    known.TempMode = 0;
    known.TempText = "25,0";
    known.RangeUnits = 1;
    known.LowerText = "0,00";
    known.HighText = "14,00";
    known.AverageText = "2";
    known.Analog = 1;
    known.AnalogValueText = "12,00";
    known.MeasEl = 0;
    known.CompEl = 1;
    known.ResistLow1Text = "5,0";
    known.ResistHigh1Text = "1000,0";
    known.ResistLow2Text = "6,0";
    known.ResistHigh2Text = "900,0";
    known.GradAllow = 1;
    EXPECT_TRUE(Describe(pages::SettingsApplySequence(known, true, kRussian, known)).empty());

    struct Case {
        const char* name;
        void (*change)(TSettingsInput&);
        std::vector<std::string> steps;
    };
    // Most cases change one field and expect one request. The range is a single request, so a new
    // upper limit of 12 takes the unchanged lower 0 along: 41400000 then 00000000. With mg/l the
    // 14 becomes 0.014, which is 3C656042.
    const Case cases[] = {
        {"same values typed differently",
         [](TSettingsInput& in) {
             // The comparison is made on numbers, not on text: "25" equals "25,0", "14.0" equals
             // "14,00" and " 1000 " equals "1000,0".
             in.TempText = "25";
             in.HighText = "14.0";
             in.ResistHigh1Text = " 1000 ";
         },
         {}},
        {"temperature mode", [](TSettingsInput& in) { in.TempMode = 1; }, {"131 00 sel 0"}},
        {"manual temperature",
         [](TSettingsInput& in) { in.TempText = "30.5"; },
         {"129 0041F40000 sel 0"}},
        {"upper limit", [](TSettingsInput& in) { in.HighText = "12"; }, {"35 FD4140000000000000"}},
        {"units (mg/l: the limits go out in g/l)",
         [](TSettingsInput& in) { in.RangeUnits = 0; },
         {"35 613C65604200000000"}},
        {"damping", [](TSettingsInput& in) { in.AverageText = "7"; }, {"34 40E00000"}},
        {"output current",
         [](TSettingsInput& in) { in.AnalogValueText = "4,5"; },
         {"40 40900000 sel 1"}},
        {"output on", [](TSettingsInput& in) { in.Analog = 0; }, {"40 00000000 sel 0"}},
        {"second check", [](TSettingsInput& in) { in.CompEl = 0; }, {"133 0341200000 sel 3"}},
        {"resistance limit",
         [](TSettingsInput& in) { in.ResistLow2Text = "7"; },
         {"129 0840E00000 sel 8"}},
        {"calibration", [](TSettingsInput& in) { in.GradAllow = 0; }, {"136 00 sel 0"}},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one change from leaking into the next expectation.
        TSettingsInput in = known;
        c.change(in);
        EXPECT_EQ(Describe(pages::SettingsApplySequence(in, true, kRussian, known)), c.steps)
            << c.name;
    }

    // Fields whose setting is not known show empty and send nothing; the known ones that
    // stayed as they were send nothing either.
    TSettingsInput partly = known;
    partly.ResistLow1Text.clear();
    partly.ResistHigh1Text.clear();
    partly.GradAllow = -1;
    // Copied after the clearing, so the unknown fields are empty on the page and in the known
    // settings alike, and damping remains the one real difference.
    TSettingsInput page = partly;
    page.AverageText = "7";
    // Empty limits still yield their emptying edits although nothing is sent for them, whereas the
    // calibration choice of -1 leaves no step at all.
    EXPECT_EQ(Describe(pages::SettingsApplySequence(page, false, kRussian, partly)),
              (std::vector<std::string>{"34 40E00000", E(Edit::EmptyResistLow1),
                                        E(Edit::EmptyResistHigh1)}));
}

TEST(PageApplySequence, StopCurrentChoosesModeByValue) {
    // Exactly 4 gives selector 2 and other values give selector 1. "4,0" belongs with "4", so the
    // number decides and not its spelling; 3,99 shows that a near value is not rounded to 4.
    for (const auto& [text, request] :
         std::vector<std::pair<QString, std::string>>{{"4", "40 40800000 sel 2"},
                                                      {"4,5", "40 40900000 sel 1"},
                                                      {"4,0", "40 40800000 sel 2"},
                                                      {"3,99", "40 407F5C29 sel 1"}}) {
        TSettingsInput in;
        in.Analog = 1;
        in.AnalogValueText = text;
        const auto steps = Describe(pages::SettingsApplySequence(in, false, kRussian));
        // Looks just for the request, because the edits for the empty fields surround it in the
        // sequence and are checked elsewhere.
        EXPECT_NE(std::find(steps.begin(), steps.end(), request), steps.end())
            << text.toStdString();
    }
}

TEST(UpperLimitChoices, ExamplesPerUnit) {
    // The candidates lie at distances of 1, 1.5, 2, 2.5, 5, 10 and 15 from the lower limit, which
    // is itself left out. Below 15 they reach down to 0,00; above it 16,00 is offered but 16,50 is
    // not.
    EXPECT_EQ(pages::UpperLimitChoices(15, 1, false),
              QStringList({"0,00", "5,00", "10,00", "12,50", "13,00", "13,50", "14,00", "16,00"}));
    // For units 0 the distances are a hundred times larger and the texts have no decimals. From
    // -2900 the list starts at -3000, 100 below, and ends at -900, 2000 above; -3050 is not
    // offered.
    EXPECT_EQ(pages::UpperLimitChoices(-2900, 0, false),
              QStringList({"-3000", "-2800", "-2750", "-2700", "-2650", "-2400", "-1900", "-1400",
                           "-900"}));
    // The third argument narrows the span: 3 - 1.5 = 1,50 and 3 + 10 = 13,00 are both absent.
    EXPECT_EQ(pages::UpperLimitChoices(3, 1, true),
              QStringList({"2,00", "4,00", "4,50", "5,00", "5,50", "8,00"}));
    // Here the candidates are powers of ten, and none of them depends on the 12345 passed in.
    EXPECT_EQ(pages::UpperLimitChoices(12345, 0, true),
              QStringList({"0,01", "0,1", "1", "10", "100"}));
    // Without chosen units there is nothing to offer.
    EXPECT_TRUE(pages::UpperLimitChoices(7, -1, false).isEmpty());
}

// Steps run through an io that answers from a list; it notes what it is asked.
class TScriptIo : public pages::TPageIo {
public:
    // Taken from the front, one per Send. Once the list has run out, a request counts as answered,
    // so a test lists answers just up to the last one it cares about.
    std::vector<bool> Answers;
    std::vector<std::string> Log;
    void SetSelector(int32_t s) override { Log.push_back("sel " + std::to_string(s)); }
    bool Send(const lmcmd::TRequest& r, int) override {
        // The number of attempts is logged with the request, which lets the test check the repeat
        // count together with the order.
        Log.push_back("send " + std::to_string(r.Command) + " x" + std::to_string(r.Attempts));
        const bool answered = Answers.empty() ? true : Answers.front();
        if (!Answers.empty())
            Answers.erase(Answers.begin());
        return answered;
    }
    void MarkNoAnswer(pages::Icon i) override {
        Log.push_back("mark " + std::to_string(static_cast<int>(i)));
    }
    void ApplyEdit(Edit e) override { Log.push_back(E(e)); }
};

TEST(RunSteps, SelectorBeforeSendAndMarksOnlyUnanswered) {
    TScriptIo io;
    // The second request, 138, gets no answer. The list is used up after the third, so the
    // remaining six count as answered.
    io.Answers = {true, false, true};
    pages::RunSteps(pages::ControlSequence(true), io);
    using I = pages::Icon;
    const auto mark = [](I i) { return "mark " + std::to_string(static_cast<int>(i)); };
    // The mark directly follows the failed 138, and the run goes on with 15 instead of stopping.
    // Requests 130, 15 and 135 set no selector, so no "sel" stands before them.
    const std::vector<std::string> expected = {
        "send 130 x4", "sel 2",       "send 138 x4", mark(I::ControlPHMeas),
        "send 15 x4",  "send 135 x4", "sel 1",       "send 128 x4",
        "sel 2",       "send 128 x4", "sel 3",       "send 128 x4",
        "sel 0",       "send 134 x4", "sel 1",       "send 134 x4"};
    EXPECT_EQ(io.Log, expected);
}

} // namespace
