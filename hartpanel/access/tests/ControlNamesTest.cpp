// Names composed from label texts: captions with units, mnemonics and colons dropped, the
// electrode rows of both analyser kinds.
#include "ControlNames.h"

#include <gtest/gtest.h>

namespace {

struct TFieldCase {
    const char* Caption;
    const char* Unit;
    const char* Name;
};

TEST(ControlNames, FieldNameJoinsCaptionAndUnit) {
    const TFieldCase cases[] = {
        {"Нижний предел", "pH", "Нижний предел, pH"},
        {"Усреднение", "с", "Усреднение, с"},
        {"Период обновления", "мин.", "Период обновления, мин."},
        // A unit label that shows nothing yet (no unit chosen).
        {"Нижний предел", "", "Нижний предел"},
        {"Верхний предел", "  ", "Верхний предел"},
        // Label texts as they stand beside the fields: padding, colons, mnemonics.
        {" Единицы измерения: ", "", "Единицы измерения"},
        {"Состояние:", "", "Состояние"},
        {"&Серийный номер", "", "Серийный номер"},
        {"Ток", "&мА", "Ток, мА"},
        {"R&&D", "", "R&D"},
        {"Конец&", "", "Конец"},
        {"Измерительный  pNa", "", "Измерительный pNa"},
        {"", "% шкалы", "% шкалы"},
    };
    for (const TFieldCase& c : cases)
        EXPECT_EQ(a11y::FieldName(QString::fromUtf8(c.Caption), QString::fromUtf8(c.Unit)),
                  QString::fromUtf8(c.Name))
            << c.Caption << " | " << c.Unit;
}

TEST(ControlNames, ElectrodeNamesOfBothKinds) {
    const std::pair<const char*, const char*> cases[] = {
        {"Измерительный", "измерительного электрода"},
        {"Сравнения", "электрода сравнения"},
        {"Измерительный pNa", "измерительного электрода pNa"},
        {"Измерительный  pNa", "измерительного электрода pNa"}, // the control page's two blanks
        {"Измерительный pH", "измерительного электрода pH"},
        {"&Сравнения:", "электрода сравнения"},
        {"Вспомогательный", "вспомогательный"},
        {"", ""},
    };
    for (const auto& [label, name] : cases)
        EXPECT_EQ(a11y::ElectrodeName(QString::fromUtf8(label)), QString::fromUtf8(name)) << label;
    EXPECT_EQ(a11y::FieldName(QStringLiteral("Сопротивление ") +
                                  a11y::ElectrodeName(QStringLiteral("Измерительный")) +
                                  QStringLiteral(", нижнее"),
                              QStringLiteral("МОм")),
              QStringLiteral("Сопротивление измерительного электрода, нижнее, МОм"));
}

} // namespace
