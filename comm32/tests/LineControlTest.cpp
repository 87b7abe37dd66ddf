// Modem control without a line: a recording double of the modem-control calls shows what the
// component does at opening and around each block in each mode, with the delays; the settings
// texts and their checks.
#include "LineControl.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using comm32::TDtrMode;
using comm32::TLineControl;
using comm32::TRtsMode;
using std::chrono::microseconds;
using Calls = std::vector<std::string>;

// Records every call; the RS-485 mode is offered or not as the test says.
class RecordingModem : public comm32::IModemControl {
public:
    // Tests also push their own "write" entries here, so a single list shows where the write falls
    // among the modem calls.
    Calls calls;
    bool rs485Offered = true;
    // Makes the calls that return a result answer false; they are still recorded, so a test sees
    // that they were attempted.
    bool failEverything = false;

    bool SetRts(int, bool raised) override { return Record(raised ? "RTS up" : "RTS down"); }
    bool SetDtr(int, bool raised) override { return Record(raised ? "DTR up" : "DTR down"); }
    bool Drain(int) override { return Record("drain"); }
    // Nothing waits here: the requested time is only noted, in microseconds, so a 5 ms delay
    // appears as "sleep 5000".
    void Sleep(microseconds time) override { Record("sleep " + std::to_string(time.count())); }
    bool EnterRs485(int, int before, int after) override {
        Record("RS-485 " + std::to_string(before) + " " + std::to_string(after));
        // The attempt is already recorded when the answer is given, so a refused RS-485 mode still
        // leaves its entry in the list. Either flag is enough to refuse it.
        return rs485Offered && !failEverything;
    }
    void LeaveRs485(int) override { Record("RS-485 left"); }

private:
    // Logs first and answers afterwards, so the order of calls stays complete even when they fail.
    bool Record(const std::string& call) {
        calls.push_back(call);
        return !failEverything;
    }
};

// The defaults match the settings expected when no key is set, so a test spells out just what
// differs from them.
TLineControl Control(TRtsMode rts, int before = 0, int after = 0, TDtrMode dtr = TDtrMode::Driver) {
    TLineControl c;
    c.Rts = rts;
    c.DelayBeforeMs = before;
    c.DelayAfterMs = after;
    c.Dtr = dtr;
    return c;
}

// 11 / 1200 s is 9166.67 microseconds, taken up to 9167 so that the wait is not shorter than the
// character.
constexpr microseconds kCharacter(9167); // 11 bits at 1200 bit/s

TEST(LineControl, CharacterTimeCountsStartParityAndStopBits) {
    EXPECT_EQ(comm32::CharacterTime(1200, 8), microseconds(9167)); // 11/1200 s, rounded up
    EXPECT_EQ(comm32::CharacterTime(9600, 8), microseconds(1146));
    // One data bit fewer makes 10 bits: 10 / 1200 s is 8333.3 microseconds. Rounding to the
    // nearest would give 8333, so this case tells rounding up apart from it.
    EXPECT_EQ(comm32::CharacterTime(1200, 7), microseconds(8334));
    EXPECT_EQ(comm32::CharacterTime(1200, 0), microseconds(9167)); // the device's size: 8
    // A speed of zero has to give a zero time rather than a division by zero.
    EXPECT_EQ(comm32::CharacterTime(0, 8), microseconds(0));
}

TEST(LineControl, EachBlockInEachMode) {
    const struct {
        const char* what;
        TLineControl control;
        Calls calls;
    } cases[] = {
        {"default: nothing but the write", Control(TRtsMode::NotDriven), {"write"}},
        {"DTR held raised changes nothing per block",
         Control(TRtsMode::NotDriven, 0, 0, TDtrMode::Raised),
         {"write"}},
        {"keyed without delays",
         Control(TRtsMode::Keyed),
         {"RTS up", "write", "drain", "sleep 9167", "RTS down"}},
        {"keyed with 5 ms before and 2 ms after",
         Control(TRtsMode::Keyed, 5, 2),
         {"RTS up", "sleep 5000", "write", "drain", "sleep 9167", "sleep 2000", "RTS down"}},
        {"the kernel keys RTS in RS-485 mode", Control(TRtsMode::Rs485, 5, 2), {"write"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingModem modem;
        // Two blocks, each keyed on its own.
        for (int block = 0; block < 2; ++block) {
            // The mode is passed apart from the settings because the mode in force may differ from
            // the one asked for, as when a refused RS-485 mode becomes keyed. The descriptor 3 is
            // arbitrary: the double ignores it.
            EXPECT_TRUE(
                comm32::WriteUnderLineControl(modem, 3, c.control.Rts, c.control, kCharacter, [&] {
                    // Goes into the modem's own list, which is what proves that RTS rises before
                    // the write and that the drain follows it.
                    modem.calls.push_back("write");
                    return true;
                }));
        }
        // The second block must repeat the first exactly, with no state carried over: the keyed
        // row without delays gives five entries, so ten are expected.
        Calls twice = c.calls;
        twice.insert(twice.end(), c.calls.begin(), c.calls.end());
        EXPECT_EQ(modem.calls, twice);
    }
}

// After a failed write there is nothing to wait for, so the drain, the character time and the
// delay after are skipped. RTS must still go down, or the line would stay keyed after the error.
TEST(LineControl, RtsIsDroppedAlsoWhenTheWriteFails) {
    RecordingModem modem;
    const TLineControl keyed = Control(TRtsMode::Keyed, 5, 2);
    EXPECT_FALSE(comm32::WriteUnderLineControl(modem, 3, TRtsMode::Keyed, keyed, kCharacter, [&] {
        modem.calls.push_back("write fails");
        return false;
    }));
    EXPECT_EQ(modem.calls, (Calls{"RTS up", "sleep 5000", "write fails", "RTS down"}));
}

TEST(LineControl, AtOpening) {
    const struct {
        const char* what;
        TLineControl control;
        bool rs485Offered;
        Calls calls;
        TRtsMode inForce;
    } cases[] = {
        {"default: no modem-control call",
         Control(TRtsMode::NotDriven),
         true,
         {},
         TRtsMode::NotDriven},
        {"keyed: RTS dropped so the modem listens",
         Control(TRtsMode::Keyed, 5, 2),
         true,
         {"RTS down"},
         TRtsMode::Keyed},
        {"DTR held raised",
         Control(TRtsMode::NotDriven, 0, 0, TDtrMode::Raised),
         true,
         {"DTR up"},
         TRtsMode::NotDriven},
        {"RS-485 mode with its delays",
         Control(TRtsMode::Rs485, 5, 2, TDtrMode::Raised),
         true,
         {"RS-485 5 2", "DTR up"},
         TRtsMode::Rs485},
        {"RS-485 mode refused by the driver: keyed instead",
         Control(TRtsMode::Rs485, 5, 2),
         false,
         {"RS-485 5 2", "RTS down"},
         TRtsMode::Keyed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingModem modem;
        modem.rs485Offered = c.rs485Offered;
        std::vector<std::string> failures;
        // The returned mode is the one to use for later blocks. It equals the requested mode
        // except when the driver refuses RS-485, where keying falls back to the component itself
        // with the same settings.
        EXPECT_EQ(comm32::ApplyLineControlAtOpen(
                      modem, 3, c.control, [&](const char* what) { failures.push_back(what); }),
                  c.inForce);
        EXPECT_EQ(modem.calls, c.calls);
        // A refused RS-485 mode is reported once even though the keyed fallback then succeeds; the
        // other rows must report nothing.
        EXPECT_EQ(failures.size(), c.rs485Offered ? 0u : 1u);
    }
}

// Failing modem calls are reported but stop nothing: opening still returns the keyed mode and goes
// on to DTR after RTS has failed, and a block still passes through all its steps.
TEST(LineControl, FailedCallsAreReported) {
    RecordingModem modem;
    modem.failEverything = true;
    std::vector<std::string> failures;
    const auto failed = [&](const char* what) { failures.push_back(what); };
    const TLineControl keyed = Control(TRtsMode::Keyed, 0, 0, TDtrMode::Raised);
    EXPECT_EQ(comm32::ApplyLineControlAtOpen(modem, 3, keyed, failed), TRtsMode::Keyed);
    // The result is that of the write itself, so it is true here although raising RTS, draining
    // and dropping RTS all fail.
    EXPECT_TRUE(comm32::WriteUnderLineControl(
        modem, 3, TRtsMode::Keyed, keyed, kCharacter, [] { return true; }, failed));
    // One list collects both calls: the first two texts come from the opening, the last three from
    // the block.
    EXPECT_EQ(failures,
              (std::vector<std::string>{
                  "Unable to drop RTS: ", "Unable to raise DTR: ", "Unable to raise RTS: ",
                  "Unable to drain the output: ", "Unable to drop RTS: "}));
}

TEST(LineControlSettings, ReadFromKeys) {
    const struct {
        const char* what;
        std::map<QString, QString> keys;
        bool ok;
        TLineControl expected;
    } cases[] = {
        {"nothing set: the defaults", {}, true, Control(TRtsMode::NotDriven)},
        {"keyed with delays, letter case ignored",
         {{"RtsControl", "keyed"}, {"RtsDelayBefore", "5"}, {"RtsDelayAfter", " 2 "}},
         true,
         Control(TRtsMode::Keyed, 5, 2)},
        {"RS-485 and DTR raised",
         {{"RtsControl", "RS485"}, {"DtrControl", "HIGH"}},
         true,
         Control(TRtsMode::Rs485, 0, 0, TDtrMode::Raised)},
        {"explicit defaults",
         {{"RtsControl", "None"}, {"DtrControl", "Driver"}},
         true,
         Control(TRtsMode::NotDriven)},
        {"unknown mode", {{"RtsControl", "Yes"}}, false, {}},
        {"negative delay", {{"RtsControl", "Keyed"}, {"RtsDelayBefore", "-1"}}, false, {}},
        {"delay too long", {{"RtsDelayAfter", "1001"}}, false, {}},
        {"delay not a number", {{"RtsDelayAfter", "2ms"}}, false, {}},
        {"unknown DTR", {{"DtrControl", "Low"}}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The 7 ms delays occur in no row, so a successful read must replace both of them, even
        // with the default 0. In the negative-delay row the valid mode comes with a bad delay, and
        // the target must still stay whole.
        TLineControl control = Control(TRtsMode::Keyed, 7, 7); // left alone on an error
        QString error;
        const bool ok = comm32::ReadLineControl(
            [&](const QString& key) {
                const auto it = c.keys.find(key);
                // An absent key is given as a null string, which has to read as the default and
                // not as an error.
                return it == c.keys.end() ? QString() : it->second;
            },
            control, &error);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(control, c.ok ? c.expected : Control(TRtsMode::Keyed, 7, 7));
        // The error text is filled exactly when the read fails, so a caller may show it without a
        // further check.
        EXPECT_EQ(error.isEmpty(), c.ok) << error.toStdString();
    }
    QString error;
    TLineControl control;
    // The other keys answer with empty text, which counts as unset, so the message can only
    // concern RtsControl. It quotes the value as given and lists the accepted words.
    comm32::ReadLineControl([](const QString& key) { return key == "RtsControl" ? "on" : ""; },
                            control, &error);
    EXPECT_EQ(error,
              "Неверное значение RtsControl в файле настроек: \"on\" (None, Keyed или RS485)");
}

// What the writer stores must be accepted by the reader and give equal settings. The 1000 ms delay
// is the longest allowed, as 1001 is refused above.
TEST(LineControlSettings, WrittenKeysReadBack) {
    for (const TLineControl& control :
         {Control(TRtsMode::NotDriven), Control(TRtsMode::Keyed, 5, 2),
          Control(TRtsMode::Rs485, 1000, 0, TDtrMode::Raised)}) {
        std::map<QString, QString> keys;
        comm32::WriteLineControl(
            control, [&](const QString& key, const QString& value) { keys[key] = value; });
        TLineControl back = Control(TRtsMode::Keyed, 7, 7);
        // A key the writer left out would come back as an empty string and read as its default.
        // The error pointer may be null, at least when the read succeeds.
        EXPECT_TRUE(
            comm32::ReadLineControl([&](const QString& key) { return keys[key]; }, back, nullptr));
        EXPECT_EQ(back, control);
    }
}

// The delays are named just for the modes that key RTS, and there even when they are zero; the DTR
// part closes the line in each case.
TEST(LineControlSettings, LogLineNamesTheMode) {
    EXPECT_EQ(comm32::DescribeLineControl(Control(TRtsMode::NotDriven)),
              "RTS not driven; DTR as the driver sets it");
    EXPECT_EQ(comm32::DescribeLineControl(Control(TRtsMode::Keyed, 5, 2, TDtrMode::Raised)),
              "RTS keyed per block, 5 ms before, 2 ms after the last character; DTR held raised");
    EXPECT_EQ(comm32::DescribeLineControl(Control(TRtsMode::Rs485)),
              "RTS keyed by the kernel's RS-485 mode, 0 ms before, 0 ms after the last "
              "character; DTR as the driver sets it");
}

} // namespace
