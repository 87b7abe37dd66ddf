// What the answers of the pages' commands show on the pages, without widgets: each case an
// answer as it comes from the line (full, short, too long, refused, with a NaN, of a command the
// pages do not show) and every row it changes, written one line a row in the pages' order:
// `Row text="…" item=N enabled|disabled status` (status: the row's icon takes the answer's
// status word). Numbers in the Russian locale the tests pin.
#include "AnswerView.h"

#include <QByteArray>
#include <QStringList>
#include <gtest/gtest.h>

#include <optional>

namespace {

using answerview::Row;

const char* RowName(Row row) {
    switch (row) {
    case Row::ControlTempMeas:
        return "ControlTempMeas";
    case Row::ControlPHMeas:
        return "ControlPHMeas";
    case Row::ControlLower:
        return "ControlLower";
    case Row::ControlHigh:
        return "ControlHigh";
    case Row::ControlAverage:
        return "ControlAverage";
    case Row::ControlAnalogAct:
        return "ControlAnalogAct";
    case Row::ControlpHi:
        return "ControlpHi";
    case Row::ControlEi:
        return "ControlEi";
    case Row::ControlS:
        return "ControlS";
    case Row::ControlMeasEl:
        return "ControlMeasEl";
    case Row::ControlCompEl:
        return "ControlCompEl";
    case Row::TempMeasKind:
        return "TempMeasKind";
    case Row::TempMeas:
        return "TempMeas";
    case Row::RangeUnits:
        return "RangeUnits";
    case Row::Lower:
        return "Lower";
    case Row::High:
        return "High";
    case Row::Average:
        return "Average";
    case Row::Analog:
        return "Analog";
    case Row::MeasEl:
        return "MeasEl";
    case Row::ResistLow1:
        return "ResistLow1";
    case Row::ResistHigh1:
        return "ResistHigh1";
    case Row::CompEl:
        return "CompEl";
    case Row::ResistLow2:
        return "ResistLow2";
    case Row::ResistHigh2:
        return "ResistHigh2";
    case Row::GradAllow:
        return "GradAllow";
    }
    return "?";
}

QStringList Lines(const answerview::TAnswerView& view) {
    QStringList lines;
    for (const auto& [row, shown] : view.Rows) {
        QString line = QString::fromLatin1(RowName(row));
        if (shown.Text)
            line += QStringLiteral(" text=\"%1\"").arg(*shown.Text);
        if (shown.Item)
            line += QStringLiteral(" item=%1").arg(*shown.Item);
        if (shown.Enabled)
            line += *shown.Enabled ? QStringLiteral(" enabled") : QStringLiteral(" disabled");
        if (shown.ShowsStatus)
            line += QStringLiteral(" status");
        lines << line;
    }
    if (view.UpperChoicesFor)
        lines << QStringLiteral("upper choices for %1").arg(*view.UpperChoicesFor);
    return lines;
}

// An answer as the engine delivers it: the data bytes as hexadecimal text; the byte count is
// data + 2 unless given (bytes past the data stay zero, as the engine leaves them).
THartAnswer Answer(uint16_t command, const char* dataHex, uint8_t responseCode = 0,
                   uint8_t deviceStatus = 0, int byteCount = -1) {
    THartAnswer a;
    a.Address = {0x3E, 0x01, 0x0A, 0x1B, 0x2C};
    a.Command = command;
    const QByteArray data = QByteArray::fromHex(QByteArray(dataHex).replace(' ', ""));
    for (int i = 0; i < data.size(); ++i)
        a.Data[static_cast<size_t>(i)] = static_cast<uint8_t>(data[i]);
    a.ByteCount = static_cast<uint8_t>(byteCount >= 0 ? byteCount : data.size() + 2);
    a.ResponseCode = responseCode;
    a.DeviceStatus = deviceStatus;
    return a;
}

struct ViewCase {
    const char* name;
    THartAnswer answer;
    int32_t selector;
    int analogItem; // the output mode's item the settings page shows
    QStringList rows;
};

const QStringList kOutputInfoStatus = {
    "ControlLower status", "ControlHigh status", "ControlAverage status", "RangeUnits status",
    "Lower status",        "High status",        "Average status"};

class AnswerViews : public testing::TestWithParam<ViewCase> {};

TEST_P(AnswerViews, ShowTheirRows) {
    const ViewCase& c = GetParam();
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    EXPECT_EQ(Lines(answerview::ViewOf(c.answer, c.selector, c.analogItem, russian)), c.rows);
}

// Data of command 15: alarm, transfer, unit, lower, upper, damping, two bytes.
const ViewCase kCases[] = {
    // ---- 15: range and damping
    {"outputInfoPH",
     Answer(15, "0000 3B 40000000 41400000 40E80000 0000"),
     0,
     -1,
     {"ControlLower text=\"2,00 pH\" status", "ControlHigh text=\"12,00 pH\" status",
      "ControlAverage text=\"7\" status", "RangeUnits item=1 status", "Lower text=\"2,00\" status",
      "High text=\"12,00\" status", "Average text=\"7\" status"}},
    // Unit 97: grams per litre shown in mg/l, 2.5 g/l without a group separator.
    {"outputInfoConcentration",
     Answer(15, "0000 61 3BA3D70A 40200000 41200000 0000"),
     0,
     -1,
     {"ControlLower text=\"5,00 мг/л\" status", "ControlHigh text=\"2500,00 мг/л\" status",
      "ControlAverage text=\"10\" status", "RangeUnits item=0 status", "Lower text=\"5,00\" status",
      "High text=\"2500,00\" status", "Average text=\"10\" status"}},
    {"outputInfoMillivolt",
     Answer(15, "0000 24 C3FA0000 43FA0000 3F800000 0000"),
     0,
     -1,
     {"ControlLower text=\"-500 мВ\" status", "ControlHigh text=\"500 мВ\" status",
      "ControlAverage text=\"1\" status", "RangeUnits item=0 status", "Lower text=\"-500\" status",
      "High text=\"500\" status", "Average text=\"1\" status"}},
    // A NaN is shown as it is, not taken for an error of the answer.
    {"outputInfoNaN",
     Answer(15, "0000 3B 7FC00000 41400000 40E80000 0000"),
     0,
     -1,
     {"ControlLower text=\"nan pH\" status", "ControlHigh text=\"12,00 pH\" status",
      "ControlAverage text=\"7\" status", "RangeUnits item=1 status", "Lower text=\"nan\" status",
      "High text=\"12,00\" status", "Average text=\"7\" status"}},
    {"outputInfoShort", Answer(15, "0000 3B 40000000 41400000"), 0, -1, kOutputInfoStatus},
    // The fields' bytes are all there, but a byte count of 18 is not command 15's layout.
    {"outputInfoOneByteShort", Answer(15, "0000 3B 40000000 41400000 40E80000", 0, 0, 18), 0, -1,
     kOutputInfoStatus},
    {"outputInfoLong", Answer(15, "0000 3B 40000000 41400000 40E80000 0000 00"), 0, -1,
     kOutputInfoStatus},
    {"outputInfoRefused", Answer(15, "", 0x10), 0, -1, kOutputInfoStatus},
    // A device status does not make the answer a failure: the fields are filled.
    {"outputInfoDeviceStatus",
     Answer(15, "0000 3B 40000000 41400000 40E80000 0000", 0, 0x81),
     0,
     -1,
     {"ControlLower text=\"2,00 pH\" status", "ControlHigh text=\"12,00 pH\" status",
      "ControlAverage text=\"7\" status", "RangeUnits item=1 status", "Lower text=\"2,00\" status",
      "High text=\"12,00\" status", "Average text=\"7\" status"}},

    // ---- 34: damping
    {"damping", Answer(34, "41C80000"), 0, -1, {"Average text=\"25\" status"}},
    {"dampingShort", Answer(34, "41C800"), 0, -1, {"Average status"}},
    {"dampingRefused", Answer(34, "", 0x03), 0, -1, {"Average status"}},

    // ---- 35: unit, upper, lower (upper first)
    {"range",
     Answer(35, "3B 41400000 40000000"),
     0,
     -1,
     {"RangeUnits item=1 status", "Lower text=\"2,00\" status", "High text=\"12,00\" status",
      "upper choices for 2"}},
    // The candidates are made for the lower limit as the analyser told it, in g/l.
    {"rangeConcentration",
     Answer(35, "61 3D4CCCCD 3BA3D70A"),
     0,
     -1,
     {"RangeUnits item=0 status", "Lower text=\"5,00\" status", "High text=\"50,00\" status",
      "upper choices for 0.005"}},
    // An unknown unit selects no item; its values get one decimal and no unit.
    {"rangeUnknownUnit",
     Answer(35, "20 41400000 40000000"),
     0,
     -1,
     {"RangeUnits item=-1 status", "Lower text=\"2,0\" status", "High text=\"12,0\" status",
      "upper choices for 2"}},
    {"rangeShort",
     Answer(35, "3B 41400000 400000"),
     0,
     -1,
     {"RangeUnits status", "Lower status", "High status"}},

    // ---- 40: fixed current
    {"currentStopped", Answer(40, "40D9999A"), 1, 1, {"Analog text=\"6,80\" enabled status"}},
    {"currentFollowing", Answer(40, "00000000"), 0, 0, {"Analog text=\"0,00\" disabled status"}},
    {"currentShort", Answer(40, "", 0, 0, 2), 1, 1, {"Analog status"}},
    // Response code 8: the output cannot be changed, it is off.
    {"currentOff", Answer(40, "", 8), 1, 1, {"Analog text=\"Выключен\" status"}},
    {"currentOffWithDeviceStatus", Answer(40, "", 8, 0x40), 1, 1, {"Analog status"}},

    // ---- 44: range unit
    {"rangeUnitMillivolt", Answer(44, "24"), 0, -1, {"RangeUnits item=0 status"}},
    {"rangeUnitPNa", Answer(44, "FD"), 0, -1, {"RangeUnits item=1 status"}},
    {"rangeUnitUnknown", Answer(44, "20"), 0, -1, {"RangeUnits item=-1 status"}},
    {"rangeUnitRefused", Answer(44, "", 0x0C), 0, -1, {"RangeUnits status"}},

    // ---- 128: a parameter read, by the selector
    {"readPHi", Answer(128, "40600000"), 1, -1, {"ControlpHi text=\"3,50\" status"}},
    {"readEi", Answer(128, "C20C0000"), 2, -1, {"ControlEi text=\"-35\" status"}},
    {"readKs", Answer(128, "3F7AE148"), 3, -1, {"ControlS text=\"0,98\" status"}},
    {"readResistLow1", Answer(128, "40A00000"), 6, -1, {"ResistLow1 text=\"5,0\" status"}},
    {"readResistHigh1", Answer(128, "447A0000"), 7, -1, {"ResistHigh1 text=\"1000,0\" status"}},
    {"readResistLow2", Answer(128, "3F800000"), 8, -1, {"ResistLow2 text=\"1,0\" status"}},
    {"readResistHigh2", Answer(128, "43FA0000"), 9, -1, {"ResistHigh2 text=\"500,0\" status"}},
    {"readManualTemperature", Answer(128, "41C80000"), 0, -1, {}},
    {"readNoParameter", Answer(128, "40600000"), 4, -1, {}},
    // A success without the value leaves the field as it was.
    {"readStatusOnly", Answer(128, ""), 1, -1, {"ControlpHi status"}},
    {"readLong", Answer(128, "40600000 00"), 1, -1, {"ControlpHi text=\"3,50\" status"}},
    {"readRefused", Answer(128, "", 0x02), 6, -1, {"ResistLow1 status"}},

    // ---- 129: a parameter written
    {"writeManualTemperature", Answer(129, "41AC0000"), 0, -1, {"TempMeas text=\"21,5\" status"}},
    {"writeResistHigh2", Answer(129, "43FA0000"), 9, -1, {"ResistHigh2 text=\"500,0\" status"}},
    {"writePHi", Answer(129, "40600000"), 1, -1, {}},
    {"writeStatusOnly", Answer(129, ""), 0, -1, {"TempMeas status"}},

    // ---- 130: temperature mode
    {"temperatureManual",
     Answer(130, "01 41C80000"),
     0,
     -1,
     {"ControlTempMeas text=\"Ручное\" status", "TempMeasKind item=0 status",
      "TempMeas text=\"25,0\" enabled status"}},
    {"temperatureAuto",
     Answer(130, "00 41AC0000"),
     0,
     -1,
     {"ControlTempMeas text=\"Автоматическое\" status", "TempMeasKind item=1 status",
      "TempMeas text=\"21,5\" disabled status"}},
    {"temperatureOtherMode",
     Answer(130, "07 41AC0000"),
     0,
     -1,
     {"ControlTempMeas status", "TempMeasKind status", "TempMeas text=\"21,5\" status"}},
    {"temperatureShort",
     Answer(130, "01 41C800"),
     0,
     -1,
     {"ControlTempMeas status", "TempMeasKind status", "TempMeas disabled status"}},
    {"temperatureRefused",
     Answer(130, "", 0x10),
     0,
     -1,
     {"ControlTempMeas status", "TempMeasKind status", "TempMeas disabled status"}},

    // ---- writes without answer data
    {"temperatureModeWritten", Answer(131, ""), 1, -1, {"TempMeasKind status"}},
    {"checksWritten", Answer(133, "", 0x10), 3, -1, {"MeasEl status", "CompEl status"}},
    {"calibrationWritten", Answer(136, ""), 1, -1, {"GradAllow status"}},

    // ---- 134: electrode check, by the selector; only 1 means on
    {"firstCheckOn",
     Answer(134, "01 41200000"),
     0,
     -1,
     {"ControlMeasEl text=\"Включен\" status", "MeasEl item=0 status"}},
    {"secondCheckOther",
     Answer(134, "05 41200000"),
     1,
     -1,
     {"ControlCompEl text=\"Выключен\" status", "CompEl item=1 status"}},
    {"checkShort", Answer(134, "01"), 0, -1, {"ControlMeasEl status", "MeasEl status"}},
    {"checkNoElectrode", Answer(134, "01 41200000"), 2, -1, {}},

    // ---- 135: analog output
    {"analogOn",
     Answer(135, "00 41400000"),
     0,
     -1,
     {"ControlAnalogAct text=\"Включен\" status", "Analog text=\"12,00\" item=0 disabled status"}},
    {"analogStopped",
     Answer(135, "01 40D9999A"),
     0,
     -1,
     {"ControlAnalogAct text=\"Остановлен\" status", "Analog text=\"6,80\" item=1 enabled status"}},
    {"analogOff",
     Answer(135, "02 00000000"),
     0,
     -1,
     {"ControlAnalogAct text=\"Выключен\" status", "Analog text=\"0,00\" item=-1 disabled status"}},
    {"analogUnknownMode",
     Answer(135, "05 40900000"),
     0,
     -1,
     {"ControlAnalogAct status", "Analog text=\"4,50\" status"}},
    {"analogShort", Answer(135, "01 40D999"), 0, -1, {"ControlAnalogAct status", "Analog status"}},

    // ---- 137: calibration permission; any non-zero byte allows
    {"calibrationAllowed", Answer(137, "02 000000"), 0, -1, {"GradAllow item=1 status"}},
    {"calibrationForbidden", Answer(137, "00 000000"), 0, -1, {"GradAllow item=0 status"}},
    {"calibrationShort", Answer(137, "01"), 0, -1, {"GradAllow status"}},
    {"calibrationLong", Answer(137, "00 000000 01"), 0, -1, {"GradAllow item=0 status"}},

    // ---- 138: the pH an ЛМ-320 measures; its answer has no fixed length
    {"measuredPH", Answer(138, "40E80000"), 2, -1, {"ControlPHMeas text=\"7,25\" status"}},
    {"measuredPHLong", Answer(138, "40E80000 0000"), 2, -1, {"ControlPHMeas text=\"7,25\" status"}},
    {"measuredPHNaN", Answer(138, "7FC00000"), 2, -1, {"ControlPHMeas text=\"nan\" status"}},
    {"measuredPHShort", Answer(138, "40E8"), 2, -1, {"ControlPHMeas status"}},
    {"measuredPHRefused", Answer(138, "", 0x40), 2, -1, {"ControlPHMeas status"}},
    {"measuredOther", Answer(138, "40E80000"), 3, -1, {}},

    // ---- commands the pages do not show
    {"poll", Answer(3, "41400000 3B 40E80000 20 41AC0000 FFFFFFFFFFFFFFFFFFFF"), 0, -1, {}},
    {"identity", Answer(0, "FE3E01050501020300 0A1B2C"), 0, -1, {}},
    {"additionalStatus", Answer(48, "05 0000000000"), 0, -1, {}},
    {"notInTheSet", Answer(132, "00"), 0, -1, {}},
};

INSTANTIATE_TEST_SUITE_P(Commands, AnswerViews, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IdentityLines, NineLinesOnlyForACompleteSuccess) {
    const char* identity = "FE3E01050501020300 0A1B2C";
    EXPECT_EQ(answerview::IdentityLines(Answer(0, identity)),
              QStringLiteral("Код изготовителя: 62\n"
                             "Код типа устройства: 1\n"
                             "Число преамбул: 5\n"
                             "Версия универсальных команд: 5\n"
                             "Версия специфических команд: 1\n"
                             "Версия программного обеспечения: 2\n"
                             "Версия аппаратного обеспечения: 3\n"
                             "Флаги функций устройства: 0\n"
                             "Идентификатор устройства: 0A1B2C"));
    const struct {
        const char* name;
        THartAnswer answer;
    } none[] = {
        {"deviceStatus", Answer(0, identity, 0, 0x40)},
        {"refused", Answer(0, "", 0x10)},
        {"short", Answer(0, "FE3E01050501020300 0A", 0, 0, 12)},
        {"long", Answer(0, "FE3E01050501020300 0A1B2C 00")},
        {"otherCommand", Answer(3, identity)},
    };
    for (const auto& c : none)
        EXPECT_EQ(answerview::IdentityLines(c.answer), std::nullopt) << c.name;
}

} // namespace
