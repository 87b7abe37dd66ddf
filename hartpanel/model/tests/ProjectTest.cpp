// The measurement model against answers given as literal chunks (preamble, delimiter 86,
// address, command, byte count, two status bytes, data, check byte; the check byte is not
// verified, so it is written as 00).
#include "AppObjects.h"
#include "Formatting.h"
#include "LM_310.h"
#include "ModelFixture.h"
#include "QtPrint.h"

#include <QDateTime>

#include <functional>
#include <set>
#include <tuple>
#include <vector>

namespace {

// Device 3 (ЛМ-310). Command 3 data: 12.0 mA, unit 59, 7.25, unit 32, 21.5 °C, 10 bytes of the
// third and fourth variables.
#define DEV3 "FFFFFF 86 3E010A1B2C "
// Head of a chunk up to the address. Adjacent string literals join, so a test appends command,
// byte count, status and data after it. The blanks are for reading and are stripped before the hex
// is decoded.
#define DEV0 "FFFFFF 86 3E010000FF "
// 24 bytes of data. With the two status bytes that makes 26, the 1A written as byte count in the
// chunks that use it.
#define POLL_DATA "41400000 3B 40E80000 20 41AC0000 FFFFFFFFFFFFFFFFFFFF"

using ProjectPoll = ModelFixture;

TEST_F(ProjectPoll, AnswerWithDeviceStatusIsACompleteRecord) {
    // Taken before the exchange, so the record's time can be bounded from both sides without
    // assuming how long the exchange takes.
    const QDateTime before = QDateTime::currentDateTime();
    Exchange(3, 3, DEV3 "03 1A 00 40 " POLL_DATA " 00");
    ASSERT_EQ(Stream(3).RecordCount(), 1);
    const TMeasItem& r = *Stream(3).RecordByIndex(0);
    // The status bytes 00 40 become 0x4000. The response code is 0, so the record is no failure
    // and its values are filled in, although the state text is the hexadecimal fallback.
    EXPECT_EQ(r.Status, 0x4000);
    EXPECT_FALSE(r.IsFailure());
    EXPECT_EQ(r.Current, 12.0);
    EXPECT_EQ(r.UnitKind, 0);
    EXPECT_EQ(r.Value, 7.25);
    EXPECT_EQ(r.Temperature, 21.5);
    EXPECT_EQ(r.StateText, "Ошибка: 0x4000");
    EXPECT_TRUE(r.Comment.isEmpty());
    // The record points back to the stream that holds it; listeners use this to learn the device
    // number.
    EXPECT_EQ(r.Stream, &Stream(3));
    EXPECT_LE(before, r.Time);
    EXPECT_LE(r.Time, QDateTime::currentDateTime());
    EXPECT_EQ(Stream(0).RecordCount(), 0);
}

struct PollCase {
    const char* name;
    const char* chunk;
    uint16_t status;
    // True when the response code is not 0, or when the data can't be decoded and the status
    // becomes 0xFFFE.
    bool failure;
    uint8_t unitKind;
    double value;
    const char* text;
};

// GoogleTest finds this by argument-dependent lookup. Without it the parameter would be printed as
// raw bytes, pointers included.
void PrintTo(const PollCase& c, std::ostream* os) {
    *os << c.name;
}

// ModelFixture already derives from testing::Test, so the parameter comes from WithParamInterface.
// TestWithParam would bring in a second Test base.
class PollCases : public ModelFixture, public testing::WithParamInterface<PollCase> {};

TEST_P(PollCases, OneRecord) {
    const PollCase& c = GetParam();
    Exchange(3, 3, c.chunk);
    ASSERT_EQ(Stream(3).RecordCount(), 1);
    const TMeasItem& r = *Stream(3).RecordByIndex(0);
    EXPECT_EQ(r.Status, c.status);
    EXPECT_EQ(r.IsFailure(), c.failure);
    EXPECT_EQ(r.UnitKind, c.unitKind);
    EXPECT_EQ(r.Value, c.value);
    EXPECT_EQ(r.StateText, QString::fromUtf8(c.text));
    // A failure record keeps zeros even when the answer carried readable data: "accessRestricted"
    // sends 12.0 mA and 21.5 °C, and neither may show up.
    if (c.failure) {
        EXPECT_EQ(r.Current, 0.0);
        EXPECT_EQ(r.Temperature, 0.0);
    }
}

// The response code takes precedence over the byte count. A bare answer of two status bytes with
// code 10 keeps 0x0010, while the same length with code 00 has nothing to decode and becomes
// 0xFFFE. The bytes 10 40 give 0x4010, a failure because of the 10 in the low byte.
INSTANTIATE_TEST_SUITE_P(
    Command3, PollCases,
    testing::Values(
        PollCase{"ok", DEV3 "03 1A 00 00 " POLL_DATA " 00", 0x0000, false, 0, 7.25, "Нет ошибок"},
        // mV: unit 36, -123.5 = C2 F7 00 00
        PollCase{"millivolt",
                 DEV3 "03 1A 00 00 41400000 24 C2F70000 20 41AC0000 "
                      "FFFFFFFFFFFFFFFFFFFF 00",
                 0x0000, false, 1, -123.5, "Нет ошибок"},
        // pNa: unit 253, 4.5
        PollCase{"pNa",
                 DEV3 "03 1A 00 00 41400000 FD 40900000 20 41AC0000 "
                      "FFFFFFFFFFFFFFFFFFFF 00",
                 0x0000, false, 2, 4.5, "Нет ошибок"},
        // g/l: unit 97, 0.5
        PollCase{"concentration",
                 DEV3 "03 1A 00 00 41400000 61 3F000000 20 41AC0000 "
                      "FFFFFFFFFFFFFFFFFFFF 00",
                 0x0000, false, 3, 0.5, "Нет ошибок"},
        // An unknown unit code keeps the value, without a unit.
        PollCase{"unknownUnit",
                 DEV3 "03 1A 00 00 41400000 20 40E80000 20 41AC0000 "
                      "FFFFFFFFFFFFFFFFFFFF 00",
                 0x0000, false, 0xFF, 7.25, "Нет ошибок"},
        PollCase{"accessRestricted", DEV3 "03 1A 10 00 " POLL_DATA " 00", 0x0010, true, 0, 0,
                 "Доступ ограничен"},
        PollCase{"commError", DEV3 "03 1A 88 00 " POLL_DATA " 00", 0x0088, true, 0, 0,
                 "Ошибка контрольной суммы"},
        PollCase{"codeWithStatus", DEV3 "03 1A 10 40 " POLL_DATA " 00", 0x4010, true, 0, 0,
                 "Ошибка: 0x4010"},
        // Byte count 25 with 23 data bytes; 27 with 25: undecodable.
        PollCase{"short",
                 DEV3 "03 19 00 00 41400000 3B 40E80000 20 41AC0000 "
                      "FFFFFFFFFFFFFFFFFF 00",
                 0xFFFE, true, 0, 0, "Ошибка: 0xFFFE"},
        PollCase{"long", DEV3 "03 1B 00 00 " POLL_DATA " FF 00", 0xFFFE, true, 0, 0,
                 "Ошибка: 0xFFFE"},
        PollCase{"statusOnly", DEV3 "03 02 00 00 00", 0xFFFE, true, 0, 0, "Ошибка: 0xFFFE"},
        // Refusals come with the status bytes alone and keep the device's status word.
        PollCase{"refusedWithoutData", DEV3 "03 02 10 00 00", 0x0010, true, 0, 0,
                 "Доступ ограничен"},
        PollCase{"commErrorWithoutData", DEV3 "03 02 88 00 00", 0x0088, true, 0, 0,
                 "Ошибка контрольной суммы"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProjectPoll, AnswerReachesTheStreamOfItsAddress) {
    // Device 3 is the first entry of the book; device 0 (second) answers.
    Exchange(3, 0, DEV0 "03 1A 00 00 " POLL_DATA " 00");
    // The address in the answer selects the stream. A model that took the first entry of the book
    // would put this record into device 3.
    EXPECT_EQ(Stream(0).RecordCount(), 1);
    EXPECT_EQ(Stream(3).RecordCount(), 0);
    Exchange(3, 3, DEV3 "03 1A 00 00 " POLL_DATA " 00");
    EXPECT_EQ(Stream(3).RecordCount(), 1);
}

TEST_F(ProjectPoll, DeviceOfTheBookWithoutAStreamGetsOneWithItsRecords) {
    // Device 9 has an entry but nothing asked for its stream yet (a poll resumed at start
    // while another device is selected): its answers, good and failed, are records all the
    // same, and the listeners hear them.
    std::vector<std::pair<int, uint16_t>> heard;
    // The listener writes into a local of this test, so no exchange may follow once the vector is
    // gone.
    project.AddRecordListener(
        [&heard](const TMeasItem& r) { heard.emplace_back(r.Stream->DeviceNumber, r.Status); });
    Exchange(3, 9, "FFFF 86 3E01000099 03 1A 00 00 " POLL_DATA " 00");
    // The stream was made by the answer itself; the fixture creates streams for devices 3, 0 and 7
    // and leaves 9 out.
    ASSERT_NE(project.FindStream(9), nullptr);
    ASSERT_EQ(Stream(9).RecordCount(), 1);
    EXPECT_EQ(Stream(9).RecordByIndex(0)->Status, 0x0000);
    // The last poll record is the object held by the stream, not a copy of it.
    EXPECT_EQ(project.LastPollRecord(), Stream(9).RecordByIndex(0));
    // Nothing delivers an answer, so the single attempt runs into the answer time limit and
    // Request returns false.
    EXPECT_FALSE(engine.Request(3, 9, nullptr, 0, 1)); // a silent poll: a failure record
    ASSERT_EQ(Stream(9).RecordCount(), 2);
    EXPECT_EQ(Stream(9).RecordByIndex(1)->Status, 0xFFFF);
    const std::vector<std::pair<int, uint16_t>> expected{{9, 0x0000}, {9, 0xFFFF}};
    EXPECT_EQ(heard, expected);
}

TEST_F(ProjectPoll, AnswerOfAnAddressTheBookDoesNotKnowChangesNothing) {
    const int streams = project.StreamCount();
    // Handed to the model directly, without the engine. Command and byte count are those of a good
    // poll answer, which leaves the unknown address as the reason why it is dropped.
    THartAnswer answer;
    answer.Address = {0x3E, 0x01, 0x12, 0x34, 0x56};
    answer.Command = 3;
    answer.ByteCount = 26;
    project.AnswerReceived(answer);
    EXPECT_EQ(project.StreamCount(), streams);
    for (int i = 0; i < project.StreamCount(); ++i)
        EXPECT_EQ(project.StreamByIndex(i)->RecordCount(), 0);
}

TEST_F(ProjectPoll, FailedAnswerOfAPollWhileAnotherCommandIsPendingAddsNothing) {
    // A late poll answer with an error code while a page's request (15) is pending.
    Exchange(15, 3, DEV3 "03 1A 10 00 " POLL_DATA " 00");
    // A failed answer is judged by the command that is pending, here 15, and not by the command it
    // names. A good answer goes by its own command, which is why the next exchange adds a record
    // although 15 is pending again.
    EXPECT_EQ(Stream(3).RecordCount(), 0);
    // A good late poll answer is still a record.
    Exchange(15, 3, DEV3 "03 1A 00 00 " POLL_DATA " 00");
    EXPECT_EQ(Stream(3).RecordCount(), 1);
}

TEST_F(ProjectPoll, RecordListenersHearEveryCompleteRecordInOrder) {
    std::vector<std::tuple<int, uint16_t, int>> heard; // device, status, records in its stream
    project.AddRecordListener([&heard](const TMeasItem& r) {
        // The count is read inside the listener, and the first call expects 1. So the record is
        // already in its stream when the listeners hear of it.
        heard.emplace_back(r.Stream->DeviceNumber, r.Status, r.Stream->RecordCount());
    });
    Exchange(3, 3, DEV3 "03 1A 00 00 " POLL_DATA " 00");
    Exchange(3, 0, DEV0 "03 1A 00 40 " POLL_DATA " 00");
    EXPECT_FALSE(engine.Request(3, 3, nullptr, 0, 1));    // a silent poll: a failure record
    Exchange(15, 3, DEV3 "03 1A 10 00 " POLL_DATA " 00"); // no record, nothing heard
    // Failure records are announced like good ones: the third entry is the time-out, heard as the
    // second record of device 3.
    const std::vector<std::tuple<int, uint16_t, int>> expected{
        {3, 0x0000, 1}, {0, 0x4000, 1}, {3, 0xFFFF, 2}};
    EXPECT_EQ(heard, expected);
}

// ---- failure records --------------------------------------------------------------------

using ProjectFailures = ModelFixture;

TEST_F(ProjectFailures, SilentPollOfEightAttemptsAddsOneRecord) {
    // The eight attempts count as one poll. The failure reaches the model once, after the last
    // attempt, and not once per silent attempt.
    EXPECT_FALSE(engine.Request(3, 3, nullptr, 0, 8));
    ASSERT_EQ(Stream(3).RecordCount(), 1);
    const TMeasItem& r = *Stream(3).RecordByIndex(0);
    EXPECT_EQ(r.Status, 0xFFFF);
    EXPECT_TRUE(r.IsFailure());
    EXPECT_EQ(r.StateText, "Превышен интервал ожидания ответа");
    EXPECT_EQ(r.Value, 0.0);
}

TEST_F(ProjectFailures, HangUpDuringAPollAddsLinkErrorRecord) {
    // Sending without waiting leaves the poll pending, and the hang-up then ends it.
    Send(3, 0);
    engine.RequestHangup();
    ASSERT_EQ(Stream(0).RecordCount(), 1);
    // A broken link gives 0xFFFE, which keeps it apart from the 0xFFFF of a time-out.
    EXPECT_EQ(Stream(0).RecordByIndex(0)->Status, 0xFFFE);
    EXPECT_EQ(Stream(0).RecordByIndex(0)->StateText, "Ошибка: 0xFFFE");
    EXPECT_EQ(Stream(3).RecordCount(), 0);
}

TEST_F(ProjectFailures, FailuresOfOtherCommandsOrUnknownDevicesAddNothing) {
    EXPECT_FALSE(engine.Request(15, 3, nullptr, 0, 1)); // time-out of a page's request
    // The hang-up of the previous test again, but with command 128 pending instead of a poll, so
    // no record is made.
    Send(128, 3);
    engine.RequestHangup();
    EXPECT_EQ(Stream(3).RecordCount(), 0);
    // Looking a stream up does not create it: device 9 is in the book and still has none.
    EXPECT_EQ(project.FindStream(9), nullptr);
}

// ---- settings handlers ------------------------------------------------------------------

using Settings =
    std::tuple<bool, bool, double, uint8_t, double, bool, double, double, double, uint8_t, double,
               double, bool, bool, double, double, double, double, double>;

// Both sides of a comparison pass through this function, so the order of the fields has no meaning
// of its own but must fit the types in Settings. A new setting has to be added to both, or a
// handler that changes it by mistake would go unnoticed.
Settings Snapshot(const TMeasStream& s) {
    return {s.SecondElectrodeCheck,
            s.AutoTemperature,
            s.LowerRange,
            s.RangeUnitKind,
            s.ManualTemperature,
            s.FirstElectrodeCheck,
            s.Damping,
            s.UpperRange,
            s.ParamEi,
            s.AnalogMode,
            s.ParamKs,
            s.ParamPHi,
            s.SettingsKnown,
            s.CalibrationAllowed,
            s.FixedCurrent,
            s.FirstResistHigh,
            s.FirstResistLow,
            s.SecondResistLow,
            s.SecondResistHigh};
}

// The settings a stream knows (an answer told them).
using Known = std::set<TSetting>;

Known KnownOf(const TMeasStream& s) {
    Known known;
    // Relies on CalibrationAllowed being the last setting and on the values running from 0 without
    // gaps. A setting placed after it would not be examined.
    for (int i = 0; i <= static_cast<int>(TSetting::CalibrationAllowed); ++i)
        if (s.Knows(static_cast<TSetting>(i)))
            known.insert(static_cast<TSetting>(i));
    return known;
}

struct SettingsCase {
    const char* name;
    uint16_t command;
    // Stands for the selector of the request. Answers such as that of 128 carry just a single, so
    // the model needs the selector to know which parameter was read.
    int32_t selector;
    // Includes the two status bytes: "41C80000" goes with 6.
    int byteCount;
    const char* data; // data bytes of the right byte count
    // Runs on the live stream and again on the expected one, so it must give the same state both
    // times. May be empty, unlike expect, which is called without a check.
    std::function<void(TMeasStream&)> prepare;
    std::function<void(TMeasStream&)> expect; // applied to the prepared snapshot
    Known known;                              // known afterwards, besides what was prepared
    Known forgotten = {};                     // prepared as known, unknown afterwards
};

void PrintTo(const SettingsCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingsCases : public ModelFixture, public testing::WithParamInterface<SettingsCase> {
protected:
    // A chunk of device 3 with the given byte count; the data are cut or padded with 00.
    void Answer(const SettingsCase& c, int byteCount, uint8_t responseCode = 0) {
        // The blanks that separate the fields in the table are taken out before decoding.
        QByteArray data = QByteArray::fromHex(QByteArray(c.data).replace(' ', ""));
        // The two status bytes are added separately below. For a byte count of 1 the difference
        // would be negative, so the data size is held at 0.
        data.resize(std::max(byteCount - 2, 0), '\0');
        const QByteArray chunk = QByteArray::fromHex("FFFFFF863E010A1B2C") +
                                 QByteArray(1, char(c.command)) + QByteArray(1, char(byteCount)) +
                                 QByteArray(1, char(responseCode)) + QByteArray(1, '\0') + data +
                                 QByteArray(1, '\0');
        // Must come before the chunk: it makes this command the pending one and device 3 the
        // expected address.
        Send(c.command, 3);
        engine.ReceiveChunk(reinterpret_cast<const uint8_t*>(chunk.constData()),
                            static_cast<uint16_t>(chunk.size()));
    }
};

TEST_P(SettingsCases, StoredAtTheRightByteCountOnly) {
    const SettingsCase& c = GetParam();
    TMeasStream& s = Stream(3);
    if (c.prepare)
        c.prepare(s);
    const Settings before = Snapshot(s);
    const Known knownBefore = KnownOf(s);
    // Set once for the rejected answers and the good one alike, so the selector can't be what
    // makes the rejected ones fail.
    project.Selector = c.selector;

    // The rejected answers come before the good one. Afterwards the stream would already hold the
    // new values, and a wrongly decoded answer would leave no trace.
    for (int wrong : {c.byteCount - 1, c.byteCount + 1, 2}) {
        // Commands whose answer is just the two status bytes have 2 as their right count, so that
        // value is no wrong count for them.
        if (wrong == c.byteCount)
            continue;
        Answer(c, wrong);
        // The data begin with the same bytes as the good answer, cut or padded at the end, so a
        // handler that read them in spite of the count would change the snapshot.
        EXPECT_EQ(Snapshot(s), before) << "byte count " << wrong;
        EXPECT_EQ(KnownOf(s), knownBefore) << "byte count " << wrong;
    }
    Answer(c, c.byteCount, 0x10); // error code: not decoded, no record for a page's command
    EXPECT_EQ(Snapshot(s), before);
    EXPECT_EQ(KnownOf(s), knownBefore);

    Answer(c, c.byteCount);
    // A separate stream outside the project, built from the same preparation plus the expected
    // changes. Comparing whole snapshots also catches a handler that touches a field it should
    // leave alone.
    TMeasStream expected(3);
    if (c.prepare)
        c.prepare(expected);
    // Any good answer of the right length sets this flag, even one that stores nothing:
    // "c128selector4" changes no field and adds nothing to the known set, yet expects the flag.
    expected.SettingsKnown = true;
    c.expect(expected);
    EXPECT_EQ(Snapshot(s), Snapshot(expected));
    // The set expected afterwards is what was known before, plus what the answer told, minus what
    // it made obsolete.
    Known known = knownBefore;
    known.insert(c.known.begin(), c.known.end());
    for (TSetting gone : c.forgotten)
        known.erase(gone);
    EXPECT_EQ(KnownOf(s), known);
    EXPECT_EQ(s.RecordCount(), 0);
    // Device 0 got no answer, so its settings must be untouched.
    EXPECT_EQ(Stream(0).SettingsKnown, false);
    EXPECT_TRUE(KnownOf(Stream(0)).empty());
}

// For cases in which the answer changes no field. An empty function can't be used there, because
// calling it would throw.
const auto none = [](TMeasStream&) {};
using T = TSetting;
// Shortens the table below. K() gives the empty set, for answers that tell nothing.
template <typename... S> Known K(S... settings) {
    return Known{settings...};
}

// In a row the second number is the selector and the third the byte count, then come the data, the
// preparation, the expected changes and the settings known afterwards. Commands 131, 133 and 136
// answer with status bytes alone, so the stored value comes from the selector. Commands 130, 135
// and 137 carry it in the data and their rows leave the selector at 0.
INSTANTIATE_TEST_SUITE_P(
    Handlers, SettingsCases,
    testing::Values(
        // 15: alarm, transfer, unit 59, lower 0.0, upper 14.0, damping 8.0, 2 bytes.
        SettingsCase{"c15", 15, 0, 19, "00 00 3B 00000000 41600000 41000000 0000", nullptr,
                     [](TMeasStream& s) {
                         // Code 59 (3B) is stored as kind 0; the stream holds the kind and not the
                         // code of the device.
                         s.RangeUnitKind = 0;
                         s.LowerRange = 0;
                         s.UpperRange = 14;
                         s.Damping = 8;
                     },
                     K(T::RangeUnitKind, T::RangeLimits, T::Damping)},
        // Unit 97, lower 0.005, upper 0.05 g/l (as singles), damping 25.
        SettingsCase{"c15concentration", 15, 0, 19, "00 00 61 3BA3D70A 3D4CCCCD 41C80000 0000",
                     nullptr,
                     [](TMeasStream& s) {
                         s.RangeUnitKind = 3;
                         // The stored limit is the single widened to double. The decimal 0.005 as
                         // a double is a different number and would not compare equal.
                         s.LowerRange = double(0.005f);
                         s.UpperRange = double(0.05f);
                         s.Damping = 25;
                     },
                     K(T::RangeUnitKind, T::RangeLimits, T::Damping)},
        SettingsCase{"c34", 34, 0, 6, "41C80000", nullptr, [](TMeasStream& s) { s.Damping = 25; },
                     K(T::Damping)},
        // 35: unit 59, upper 12.0, lower 2.0.
        SettingsCase{"c35", 35, 0, 11, "3B 41400000 40000000", nullptr,
                     [](TMeasStream& s) {
                         s.RangeUnitKind = 0;
                         // The upper limit comes first in the data of 35, the reverse of 15 above.
                         s.UpperRange = 12;
                         s.LowerRange = 2;
                     },
                     K(T::RangeUnitKind, T::RangeLimits)},
        // Unknown unit code 32: the limits are stored, the unit is unknown.
        SettingsCase{"c35unknownUnit", 35, 0, 11, "20 41400000 40000000",
                     [](TMeasStream& s) { s.RangeUnitKind = 1; },
                     [](TMeasStream& s) {
                         // Prepared as 1, so that the change to 0xFF is visible. The unit still
                         // counts as known, since the answer did tell one.
                         s.RangeUnitKind = 0xFF;
                         s.UpperRange = 12;
                         s.LowerRange = 2;
                     },
                     K(T::RangeUnitKind, T::RangeLimits)},
        SettingsCase{"c40mode2", 40, 2, 6, "40800000", nullptr,
                     [](TMeasStream& s) {
                         // The mode comes from the selector and the current from the data, here
                         // 4.0. Selector 5 in the next case is no mode: the old mode stays and is
                         // not marked as known, but the current is stored.
                         s.AnalogMode = 2;
                         s.FixedCurrent = 4;
                     },
                     K(T::AnalogMode, T::FixedCurrent)},
        SettingsCase{"c40badSelector", 40, 5, 6, "40900000",
                     [](TMeasStream& s) { s.AnalogMode = 1; },
                     [](TMeasStream& s) { s.FixedCurrent = 4.5; }, K(T::FixedCurrent)},
        SettingsCase{"c44", 44, 0, 3, "24", nullptr, [](TMeasStream& s) { s.RangeUnitKind = 1; },
                     K(T::RangeUnitKind)},
        SettingsCase{"c44pNa", 44, 0, 3, "FD", nullptr, [](TMeasStream& s) { s.RangeUnitKind = 2; },
                     K(T::RangeUnitKind)},
        // Limits told in another unit are no longer known; in the same unit they stay.
        SettingsCase{"c44otherUnitForgetsLimits", 44, 0, 3, "24",
                     [](TMeasStream& s) {
                         s.RangeUnitKind = 0;
                         s.LowerRange = 2;
                         // The unit and the limits have to be marked as known first, otherwise
                         // there would be nothing for the answer to forget.
                         s.SetKnown(T::RangeUnitKind);
                         // Code 24 (36) moves the unit from kind 0 to kind 1. The lower limit
                         // keeps its number, 2, but is no longer marked as known, since it was
                         // told in the old unit.
                         s.SetKnown(T::RangeLimits);
                     },
                     [](TMeasStream& s) { s.RangeUnitKind = 1; }, K(T::RangeUnitKind),
                     K(T::RangeLimits)},
        SettingsCase{"c44sameUnitKeepsLimits", 44, 0, 3, "24",
                     [](TMeasStream& s) {
                         // Code 24 is kind 1 again, so the limit of -100 still fits its unit and
                         // stays known.
                         s.RangeUnitKind = 1;
                         s.LowerRange = -100;
                         s.SetKnown(T::RangeUnitKind);
                         s.SetKnown(T::RangeLimits);
                     },
                     none, K(T::RangeUnitKind)},
        // 128: value 7.25 by selector.
        SettingsCase{"c128pHi", 128, 1, 6, "40E80000", nullptr,
                     [](TMeasStream& s) { s.ParamPHi = 7.25; }, K(T::ParamPHi)},
        SettingsCase{"c128Ei", 128, 2, 6, "40E80000", nullptr,
                     [](TMeasStream& s) { s.ParamEi = 7.25; }, K(T::ParamEi)},
        SettingsCase{"c128Ks", 128, 3, 6, "40E80000", nullptr,
                     [](TMeasStream& s) { s.ParamKs = 7.25; }, K(T::ParamKs)},
        SettingsCase{"c128p6", 128, 6, 6, "40E80000", nullptr,
                     [](TMeasStream& s) { s.FirstResistLow = 7.25; }, K(T::FirstResistLow)},
        SettingsCase{"c128p7", 128, 7, 6, "40E80000", nullptr,
                     [](TMeasStream& s) { s.FirstResistHigh = 7.25; }, K(T::FirstResistHigh)},
        SettingsCase{"c128p8", 128, 8, 6, "40E80000", nullptr,
                     [](TMeasStream& s) { s.SecondResistLow = 7.25; }, K(T::SecondResistLow)},
        SettingsCase{"c128p9", 128, 9, 6, "40E80000", nullptr,
                     [](TMeasStream& s) { s.SecondResistHigh = 7.25; }, K(T::SecondResistHigh)},
        SettingsCase{"c128selector4", 128, 4, 6, "40E80000", nullptr, none, K()},
        SettingsCase{"c128selector0", 128, 0, 6, "40E80000", nullptr, none, K()},
        SettingsCase{"c129temp", 129, 0, 6, "41AC0000", nullptr,
                     [](TMeasStream& s) { s.ManualTemperature = 21.5; }, K(T::ManualTemperature)},
        SettingsCase{"c129p6", 129, 6, 6, "41AC0000", nullptr,
                     [](TMeasStream& s) { s.FirstResistLow = 21.5; }, K(T::FirstResistLow)},
        SettingsCase{"c129p9", 129, 9, 6, "41AC0000", nullptr,
                     [](TMeasStream& s) { s.SecondResistHigh = 21.5; }, K(T::SecondResistHigh)},
        SettingsCase{"c129selector1", 129, 1, 6, "41AC0000", nullptr, none, K()},
        SettingsCase{"c130auto", 130, 0, 7, "00 41AC0000", nullptr,
                     [](TMeasStream& s) {
                         // Mode byte 0 means automatic and 1 manual. Another value, 7 in
                         // "c130otherMode", leaves the mode alone and not known, while the
                         // temperature is still stored.
                         s.AutoTemperature = true;
                         s.ManualTemperature = 21.5;
                     },
                     K(T::AutoTemperature, T::ManualTemperature)},
        SettingsCase{"c130manual", 130, 0, 7, "01 41AC0000",
                     [](TMeasStream& s) { s.AutoTemperature = true; },
                     [](TMeasStream& s) {
                         s.AutoTemperature = false;
                         s.ManualTemperature = 21.5;
                     },
                     K(T::AutoTemperature, T::ManualTemperature)},
        SettingsCase{"c130otherMode", 130, 0, 7, "07 41AC0000",
                     [](TMeasStream& s) { s.AutoTemperature = true; },
                     [](TMeasStream& s) { s.ManualTemperature = 21.5; }, K(T::ManualTemperature)},
        SettingsCase{"c131auto", 131, 0, 2, "", nullptr,
                     [](TMeasStream& s) { s.AutoTemperature = true; }, K(T::AutoTemperature)},
        SettingsCase{"c131manual", 131, 1, 2, "", [](TMeasStream& s) { s.AutoTemperature = true; },
                     [](TMeasStream& s) { s.AutoTemperature = false; }, K(T::AutoTemperature)},
        SettingsCase{"c133both", 133, 3, 2, "", nullptr,
                     [](TMeasStream& s) {
                         // The selector is a mask: 1 for the first electrode, 2 for the second, so
                         // 3 switches on both.
                         s.FirstElectrodeCheck = true;
                         s.SecondElectrodeCheck = true;
                     },
                     K(T::FirstElectrodeCheck, T::SecondElectrodeCheck)},
        SettingsCase{"c133second", 133, 2, 2, "",
                     [](TMeasStream& s) { s.FirstElectrodeCheck = true; },
                     [](TMeasStream& s) {
                         // A clear bit switches a check off: selector 2 lacks the first bit, so
                         // the check prepared as on must go.
                         s.FirstElectrodeCheck = false;
                         s.SecondElectrodeCheck = true;
                     },
                     K(T::FirstElectrodeCheck, T::SecondElectrodeCheck)},
        SettingsCase{"c134first", 134, 0, 7, "01 00000000", nullptr,
                     [](TMeasStream& s) { s.FirstElectrodeCheck = true; },
                     K(T::FirstElectrodeCheck)},
        SettingsCase{"c134secondOff", 134, 1, 7, "02 00000000",
                     [](TMeasStream& s) { s.SecondElectrodeCheck = true; },
                     [](TMeasStream& s) { s.SecondElectrodeCheck = false; },
                     K(T::SecondElectrodeCheck)},
        SettingsCase{"c134selector2", 134, 2, 7, "01 00000000", nullptr, none, K()},
        SettingsCase{"c135off", 135, 0, 7, "02 00000000",
                     [](TMeasStream& s) { s.FixedCurrent = 12; },
                     [](TMeasStream& s) {
                         // Here the mode is the first data byte, not the selector as with command
                         // 40.
                         s.AnalogMode = 2;
                         // The current is taken over in mode 2 as well, so the 0.0 of the answer
                         // replaces the prepared 12.
                         s.FixedCurrent = 0;
                     },
                     K(T::AnalogMode, T::FixedCurrent)},
        SettingsCase{"c135badMode", 135, 0, 7, "05 40900000",
                     [](TMeasStream& s) { s.AnalogMode = 1; },
                     [](TMeasStream& s) { s.FixedCurrent = 4.5; }, K(T::FixedCurrent)},
        SettingsCase{"c136allow", 136, 1, 2, "", nullptr,
                     [](TMeasStream& s) { s.CalibrationAllowed = true; }, K(T::CalibrationAllowed)},
        SettingsCase{
            "c136forbid", 136, 0, 2, "", [](TMeasStream& s) { s.CalibrationAllowed = true; },
            [](TMeasStream& s) { s.CalibrationAllowed = false; }, K(T::CalibrationAllowed)},
        SettingsCase{"c137forbidden", 137, 0, 6, "00 000000",
                     [](TMeasStream& s) { s.CalibrationAllowed = true; },
                     [](TMeasStream& s) { s.CalibrationAllowed = false; },
                     K(T::CalibrationAllowed)},
        SettingsCase{"c137anyNonZero", 137, 0, 6, "7F 000000", nullptr,
                     [](TMeasStream& s) { s.CalibrationAllowed = true; },
                     K(T::CalibrationAllowed)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProjectPoll, CommandsWithoutHandlerChangeNothing) {
    const Settings before = Snapshot(Stream(3));
    Exchange(0, 3, DEV3 "00 0E 00 00 FE3E01050501020300 0A1B2C 00");
    Exchange(48, 3, DEV3 "30 03 00 00 05 00");
    // Selector 2 would mean ParamEi for command 128. The answer of 138 has the same shape, one
    // single, and must not be stored there.
    project.Selector = 2;
    Exchange(138, 3, DEV3 "8A 06 00 00 40E80000 00");
    EXPECT_EQ(Snapshot(Stream(3)), before);
    EXPECT_EQ(Stream(3).RecordCount(), 0);
}

TEST_F(ProjectFailures, FailedSettingsAnswerWhilePollIsPendingIsAFailureRecord) {
    // A late answer of command 15 with an error code arrives while a poll of device 3 waits.
    Exchange(3, 3, DEV3 "0F 13 10 00 0000 3B 00000000 41600000 41000000 0000 00");
    // The poll is what waits, so the failure is booked as a poll record although the answer names
    // command 15.
    ASSERT_EQ(Stream(3).RecordCount(), 1);
    EXPECT_EQ(Stream(3).RecordByIndex(0)->Status, 0x0010);
    EXPECT_EQ(Stream(3).RecordByIndex(0)->StateText, "Доступ ограничен");
    // The right byte count does not help: with a response code the settings are not decoded.
    EXPECT_FALSE(Stream(3).SettingsKnown);
    // Its wrong byte count is ignored, whatever is pending.
    Exchange(3, 3, DEV3 "0F 12 10 00 0000 3B 00000000 41600000 41000000 00 00");
    // Still the record from before. A settings answer of the wrong length is dropped, whereas a
    // poll answer of the wrong length becomes a 0xFFFE record.
    EXPECT_EQ(Stream(3).RecordCount(), 1);
}

TEST_F(ProjectPoll, ClearAllKeepsSettings) {
    Exchange(3, 3, DEV3 "03 1A 00 00 " POLL_DATA " 00");
    Exchange(3, 0, DEV0 "03 1A 00 00 " POLL_DATA " 00");
    // Command 34 (22) with 25.0, so that there is a stored setting for ClearAll to leave alone.
    Exchange(34, 3, DEV3 "22 06 00 00 41C80000 00");
    const Settings before = Snapshot(Stream(3));
    ASSERT_TRUE(Stream(3).SettingsKnown);
    project.ClearAll();
    EXPECT_EQ(Stream(3).RecordCount(), 0);
    EXPECT_EQ(Stream(0).RecordCount(), 0);
    // Clearing removes the records of the streams but leaves the streams and their settings in
    // place.
    EXPECT_EQ(Snapshot(Stream(3)), before);
    // Later polls append again.
    Exchange(3, 3, DEV3 "03 1A 00 00 " POLL_DATA " 00");
    EXPECT_EQ(Stream(3).RecordCount(), 1);
}

TEST(MeasStream, RecordsAreOwnedByTheirStream) {
    TMeasStream a(1), b(2);
    // The stream keeps the record; the pointer is on loan and must not be deleted by the caller.
    TMeasItem* first = a.AddRecord();
    TMeasItem* second = a.AddRecord();
    TMeasItem* other = b.AddRecord();
    EXPECT_EQ(first->Stream, &a);
    // Not strictly less, because both records can be made within the same tick of the clock.
    EXPECT_LE(first->Time, second->Time);
    a.RemoveRecord(other); // not a's: left alone
    EXPECT_EQ(a.RecordCount(), 2);
    EXPECT_EQ(b.RecordCount(), 1);
    // The pointer must not be used after this.
    a.RemoveRecord(first);
    ASSERT_EQ(a.RecordCount(), 1);
    // Removing one record leaves the others at their address, so pointers to them stay valid.
    EXPECT_EQ(a.RecordByIndex(0), second);
    EXPECT_EQ(a.LastRecord(), second);
    a.Clear();
    EXPECT_EQ(a.RecordCount(), 0);
    EXPECT_EQ(a.LastRecord(), nullptr);
}

TEST(MeasProject, StartUpMakesTheModelTheFirstObserver) {
    // The timers of the engine need the application object, so it has to exist before the link
    // layer is created.
    TestApplication();
    TAppObjects app;
    TDataManagerOptions o;
    // Keeps the port closed during creation, so the failed opening happens at SetActive below,
    // where it is caught.
    o.OpenAtCreation = false;
    o.SendPause = 0;
    o.PortName = [](int) { return QStringLiteral("/nonexistent/hartmodel-test-port"); };
    app.CreateLinkLayer(o);
    TProject& model = AttachAnalyserModel(app);
    // The returned reference is the project that the application objects own, not a second one.
    EXPECT_EQ(app.Project.get(), &model);
    ASSERT_EQ(app.Registry->Count(), 2);
    EXPECT_EQ(app.Registry->Items(0), TDevice_LM_310::Class());
    EXPECT_EQ(app.Registry->Items(1), TDevice_LM_320::Class());
    // Without this entry the address in the chunk could not be matched to device 3 and the answer
    // would be dropped.
    app.AddressBook->SetItem(3, QStringLiteral("ЛМ-310"), QStringLiteral("0A1B2C"), QString());
    model.FindOrCreateStream(3);
    try {
        // Throws because the port does not exist, but the engine counts as active afterwards and
        // takes in chunks.
        app.DataManager->SetActive(true);
    } catch (const ECommsError&) {
    }
    // An answer the engine takes in reaches the model.
    app.DataManager->SendFrame(3, {0x3E, 0x01, 0x0A, 0x1B, 0x2C}, nullptr, 0);
    const QByteArray chunk =
        QByteArray::fromHex(QByteArray(DEV3 "03 1A 00 00 " POLL_DATA " 00").replace(' ', ""));
    app.DataManager->ReceiveChunk(reinterpret_cast<const uint8_t*>(chunk.constData()),
                                  static_cast<uint16_t>(chunk.size()));
    // The test does not register the model with the engine, so a record here shows that
    // AttachAnalyserModel did.
    EXPECT_EQ(model.FindStream(3)->RecordCount(), 1);
    app.Shutdown();
}

TEST(MeasProject, StreamsByDeviceNumber) {
    TDeviceRegistry registry;
    TAddressManager book(registry);
    TestApplication();
    TDataManagerOptions o;
    o.OpenAtCreation = false;
    TDataManager engine(o);
    TProject project(engine, book);
    EXPECT_EQ(project.FindStream(4), nullptr);
    // Asking for device 4 creates its stream without an entry in the book, which is empty here.
    TMeasStream& four = project.FindOrCreateStream(4);
    TMeasStream& two = project.FindOrCreateStream(2);
    // A second request returns the existing stream, and adding device 2 in between has not moved
    // it.
    EXPECT_EQ(&project.FindOrCreateStream(4), &four);
    EXPECT_EQ(project.StreamCount(), 2);
    // The index follows the order of creation, not the device number: 4 was made before 2.
    EXPECT_EQ(project.StreamByIndex(0), &four);
    EXPECT_EQ(project.StreamByIndex(1), &two);
    EXPECT_EQ(project.FindStream(2), &two);
    EXPECT_EQ(four.DeviceNumber, 4);
}

} // namespace
