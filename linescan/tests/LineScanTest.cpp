// The scan sequence without a line: which requests it asks for, what it makes of literal
// answers, and where it stops. Identity answers follow the universal command 0 layout
// (expansion code, manufacturer, device type, preambles, revisions, flags, identifier).
#include "LineScan.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using linescan::TKind;
using linescan::TLineScan;

// Command 0 data of an ЛМ-310 0A1B2C, as the analysers answer.
const Bytes kIdentity310 = {0xFE, 0x3E, 0x01, 0x05, 0x05, 0x01, 0x02, 0x09, 0x00, 0x0A, 0x1B, 0x2C};
const Bytes kIdentity320 = {0xFE, 0x3E, 0x01, 0x05, 0x05, 0x01, 0x03, 0x09, 0x00, 0x0A, 0x1B, 0x2D};
// Another maker's transmitter: manufacturer 0x26, device type 0x06, identifier 123456.
const Bytes kIdentityForeign = {0xFE, 0x26, 0x06, 0x05, 0x05, 0x03,
                                0x01, 0x08, 0x00, 0x12, 0x34, 0x56};

// Command 3 data with the given unit code of the primary variable (byte 4).
Bytes Variables(uint8_t unit) {
    Bytes data(24, 0x00);
    data[4] = unit;
    return data;
}

TEST(LineScanIdentity, ReadsManufacturerTypeAndIdentifier) {
    linescan::TIdentity id;
    ASSERT_TRUE(linescan::ReadIdentity(kIdentityForeign, id));
    EXPECT_EQ(id.Manufacturer, 0x26);
    EXPECT_EQ(id.DeviceType, 0x06);
    EXPECT_EQ(id.DeviceId, 0x123456u);
    // The identifier lies in bytes 9..11: one byte less is no identity.
    const Bytes shortData(kIdentity310.begin(), kIdentity310.end() - 1);
    EXPECT_FALSE(linescan::ReadIdentity(shortData, id));
    EXPECT_FALSE(linescan::ReadIdentity({}, id));
}

TEST(LineScanIdentity, KindFromThePrimaryVariableUnit) {
    const std::pair<uint8_t, TKind> cases[] = {
        {59, TKind::LM310},   {36, TKind::LM310},  {253, TKind::LM320},   {97, TKind::LM320},
        {32, TKind::Unknown}, {0, TKind::Unknown}, {250, TKind::Unknown},
    };
    for (const auto& [unit, kind] : cases)
        EXPECT_EQ(linescan::KindOfUnit(unit), kind) << int(unit);
    EXPECT_EQ(linescan::KindName(TKind::LM310), "ЛМ-310");
    EXPECT_EQ(linescan::KindName(TKind::LM320), "ЛМ-320");
    EXPECT_EQ(linescan::KindName(TKind::Unknown), "");
}

TEST(LineScan, AsksEveryPollingAddressOnceInAShortFrame) {
    TLineScan scan;
    for (int address = 0; address < 16; ++address) {
        const auto request = scan.Next();
        ASSERT_TRUE(request) << address;
        EXPECT_TRUE(request->Address.isShort);
        EXPECT_EQ(request->Address.bytes[0], address); // master and burst bits 0
        EXPECT_EQ(request->Command, 0);
        // The address as it is, and its place among all 16: the last one is "16 из 16".
        EXPECT_EQ(scan.ProgressText(),
                  QStringLiteral("Адрес %1 (%2 из 16)").arg(address).arg(address + 1));
        scan.NoAnswer();
    }
    // A silent line: no analyser to ask for its unit, nothing found.
    EXPECT_FALSE(scan.Next());
    EXPECT_TRUE(scan.Done());
    EXPECT_FALSE(scan.Stopped());
    EXPECT_TRUE(scan.Rows().empty());
    EXPECT_EQ(scan.StepsDone(), 16);
    EXPECT_EQ(scan.ProgressText(), "Найдено приборов: 0");
}

TEST(LineScan, ListsAnalysersAndForeignDevicesAndAsksOnlyAnalysersForTheirUnit) {
    TLineScan scan;
    for (int address = 0; address < 16; ++address) {
        ASSERT_TRUE(scan.Next());
        if (address == 0)
            scan.Answered(0, kIdentity310);
        else if (address == 1)
            scan.Answered(0, kIdentity320);
        else if (address == 5)
            scan.Answered(0, kIdentityForeign);
        else if (address == 9)
            scan.Answered(0x40, {}); // an error answer without data
        else
            scan.NoAnswer();
    }
    EXPECT_EQ(scan.StepsKnown(), 18); // 16 addresses and two analysers

    const auto first = scan.Next();
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->Address.isShort);
    EXPECT_EQ(first->Address.bytes, (hart::LongAddress{0x3E, 0x01, 0x0A, 0x1B, 0x2C}));
    EXPECT_EQ(first->Command, 3);
    EXPECT_EQ(scan.ProgressText(), "Тип прибора 0A1B2C (1 из 2)");
    scan.Answered(0, Variables(36)); // mV: an ЛМ-310 measuring in millivolts

    const auto second = scan.Next();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Address.bytes, (hart::LongAddress{0x3E, 0x01, 0x0A, 0x1B, 0x2D}));
    EXPECT_EQ(second->Command, 3);
    EXPECT_EQ(scan.ProgressText(), "Тип прибора 0A1B2D (2 из 2)");
    scan.Answered(0, Variables(97)); // g/l

    EXPECT_FALSE(scan.Next());
    EXPECT_TRUE(scan.Done());
    EXPECT_EQ(scan.StepsDone(), 18);
    EXPECT_EQ(scan.ProgressText(), "Найдено приборов: 4");

    const auto& rows = scan.Rows();
    ASSERT_EQ(rows.size(), 4u);
    const std::tuple<QString, QString, QString, bool> expected[] = {
        {"0", "0A1B2C", "ЛМ-310", true},
        {"1", "0A1B2D", "ЛМ-320", true},
        {"5", "123456", "другой прибор HART (изготовитель 0x26, тип 0x06)", false},
        {"9", "", "другой прибор HART (ответ без идентификатора, код ответа 0x40)", false},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& [address, serial, kind, pickable] = expected[i];
        EXPECT_EQ(rows[i].AddressText(), address) << i;
        EXPECT_EQ(rows[i].SerialText(), serial) << i;
        EXPECT_EQ(rows[i].KindText(), kind) << i;
        EXPECT_EQ(rows[i].Pickable(), pickable) << i;
    }
    EXPECT_EQ(rows[2].LongAddress(), (hart::LongAddress{0x26, 0x06, 0x12, 0x34, 0x56}));
}

TEST(LineScan, AnalyserWhoseUnitIsNotLearnedStaysPickableWithoutKind) {
    // Without an answer to command 3, with an error answer, and with a unit no analyser has.
    struct Case {
        const char* what;
        bool answered;
        uint8_t responseCode;
        Bytes data;
    };
    const Case cases[] = {
        {"no answer", false, 0, {}},
        {"error answer", true, 0x40, {}},
        {"unknown unit", true, 0, Variables(250)},
        {"data too short for the unit", true, 0, Bytes{0x40, 0x80, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TLineScan scan;
        for (int address = 0; address < 16; ++address) {
            ASSERT_TRUE(scan.Next());
            if (address == 3)
                scan.Answered(0, kIdentity310);
            else
                scan.NoAnswer();
        }
        ASSERT_TRUE(scan.Next());
        EXPECT_EQ(scan.Rows()[0].KindText(), "анализатор ЛМ");
        if (c.answered)
            scan.Answered(c.responseCode, c.data);
        else
            scan.NoAnswer();
        EXPECT_FALSE(scan.Next());
        ASSERT_EQ(scan.Rows().size(), 1u);
        EXPECT_EQ(scan.Rows()[0].Kind, TKind::Unknown);
        EXPECT_EQ(scan.Rows()[0].KindText(), "анализатор ЛМ, тип не определён");
        EXPECT_TRUE(scan.Rows()[0].Pickable());
    }
}

TEST(LineScan, StopAsksForNothingMoreButKeepsTheAnswerOnTheLine) {
    TLineScan scan;
    for (int address = 0; address < 3; ++address) {
        ASSERT_TRUE(scan.Next());
        scan.NoAnswer();
    }
    ASSERT_TRUE(scan.Next()); // address 3 is on the line
    scan.Stop();
    EXPECT_EQ(scan.ProgressText(), "Адрес 3 (4 из 16)");
    scan.Answered(0, kIdentity320);
    EXPECT_FALSE(scan.Next());
    EXPECT_TRUE(scan.Stopped());
    EXPECT_TRUE(scan.Done());
    ASSERT_EQ(scan.Rows().size(), 1u);
    EXPECT_EQ(scan.Rows()[0].PollingAddress, 3);
    // Stopped before command 3: the analyser is listed without its kind.
    EXPECT_EQ(scan.Rows()[0].KindText(), "анализатор ЛМ, тип не определён");
    EXPECT_TRUE(scan.Rows()[0].Pickable());
    EXPECT_EQ(scan.ProgressText(), "Поиск остановлен. Найдено приборов: 1");
    EXPECT_FALSE(scan.Next());
}

TEST(LineScan, OutcomesWithoutARequestChangeNothing) {
    TLineScan scan;
    scan.Answered(0, kIdentity310);
    scan.NoAnswer();
    EXPECT_TRUE(scan.Rows().empty());
    EXPECT_EQ(scan.StepsDone(), 0);
    ASSERT_TRUE(scan.Next());
    scan.Answered(0, kIdentity310);
    scan.Answered(0, kIdentity320); // a second report of the same request
    EXPECT_EQ(scan.Rows().size(), 1u);
    EXPECT_EQ(scan.StepsDone(), 1);
}

TEST(LineScan, TextsForTheOperator) {
    EXPECT_EQ(linescan::ColumnTitles(),
              (QStringList{"Адрес опроса", "Серийный номер", "Тип прибора"}));
    EXPECT_TRUE(linescan::DurationNote().contains("16 × 2 с"));
    EXPECT_EQ(linescan::SummaryText(2, false), "Найдено приборов: 2");
    EXPECT_EQ(linescan::SummaryText(0, true), "Поиск остановлен. Найдено приборов: 0");
}

} // namespace
