// Status texts that need the analyser's additional status: the nested command 48 exchange runs
// inside the handling of a poll answer, and its answer arrives while the engine waits.
#include "ResponseText.h"
#include "Formatting.h"
#include "ModelFixture.h"
#include "QtPrint.h"

namespace {

#define DEV3 "FFFFFF 86 3E010A1B2C "
#define DEV0 "FFFFFF 86 3E010000FF "
#define DEV7 "FFFFFF 86 3E01000077 "
#define POLL_DATA "41400000 3B 40E80000 20 41AC0000 FFFFFFFFFFFFFFFFFFFF"

struct NestedCase {
    const char* name;
    int device;
    const char* poll;     // answer to command 3
    const char* answer48; // answer to the nested command 48, or null for none
    uint16_t status;
    const char* text;
};

void PrintTo(const NestedCase& c, std::ostream* os) {
    *os << c.name;
}

class NestedStatus : public ModelFixture, public testing::WithParamInterface<NestedCase> {};

TEST_P(NestedStatus, RecordTextFromTheAdditionalStatus) {
    const NestedCase& c = GetParam();
    if (c.answer48)
        DeliverLater(c.answer48);
    Exchange(3, c.device, c.poll);
    // The nested exchange of command 48 ran to its end before the record was stored.
    EXPECT_EQ(engine.LastCommand(), NeedsAdditionalStatus(c.status) ? 48 : 3);
    EXPECT_TRUE(engine.Idle());
    ASSERT_EQ(Stream(c.device).RecordCount(), 1) << "a failed command 48 adds no record";
    const TMeasItem& r = *Stream(c.device).RecordByIndex(0);
    EXPECT_EQ(r.Status, c.status);
    EXPECT_EQ(r.Value, 7.25);
    EXPECT_EQ(r.StateText, QString::fromUtf8(c.text));
}

INSTANTIATE_TEST_SUITE_P(
    Command48, NestedStatus,
    testing::Values(
        // ЛМ-310, bits 0 and 2.
        NestedCase{"lm310bits0and2", 3, DEV3 "03 1A 00 81 " POLL_DATA " 00",
                   DEV3 "30 03 00 00 05 00", 0x8100,
                   "Ei выходит за пределы допустимого значения;pH ниже 9,5"},
        // ЛМ-310 bits 1 and 4 have the same text, both listed.
        NestedCase{"lm310bits1and4", 3, DEV3 "03 1A 00 83 " POLL_DATA " 00",
                   DEV3 "30 03 00 00 12 00", 0x8300,
                   "Ошибка при измерении pH;Ошибка при измерении pH"},
        // ЛМ-320, bits 4, 5 and 7; bytes after data byte 0 are not read.
        NestedCase{"lm320", 0, DEV0 "03 1A 00 86 " POLL_DATA " 00", DEV0 "30 05 00 00 B0 FF FF 00",
                   0x8600,
                   "Ошибка при измерении pNa (cNa);Сопротивление Na электрода выходит за "
                   "пределы ограничения;Ошибка при измерении температуры"},
        // The command 48 answer carries a device status itself: the fallback text.
        NestedCase{"deviceStatusIn48", 3, DEV3 "03 1A 00 81 " POLL_DATA " 00",
                   DEV3 "30 03 00 81 05 00", 0x8100,
                   "Первичная переменная вышла за предел ограничения"},
        NestedCase{"responseCodeIn48", 3, DEV3 "03 1A 00 82 " POLL_DATA " 00",
                   DEV3 "30 03 40 00 05 00", 0x8200,
                   "Не первичная переменная вышла за предел ограничения"},
        NestedCase{"noBitSet", 3, DEV3 "03 1A 00 85 " POLL_DATA " 00", DEV3 "30 03 00 00 00 00",
                   0x8500, ""},
        // Status word 0 but no data byte: nothing to tell.
        NestedCase{"noDataByte", 3, DEV3 "03 1A 00 87 " POLL_DATA " 00", DEV3 "30 02 00 00 00",
                   0x8700, ""},
        // Silent analyser: one attempt, an empty text, and no failure record for it.
        NestedCase{"noAnswer", 3, DEV3 "03 1A 00 81 " POLL_DATA " 00", nullptr, 0x8100, ""},
        // An entry whose kind is not registered has no bit texts.
        NestedCase{"unknownKind", 7, DEV7 "03 1A 00 81 " POLL_DATA " 00", DEV7 "30 03 00 00 05 00",
                   0x8100, ""},
        // Other device-status values ask nothing.
        NestedCase{"plainStatus", 3, DEV3 "03 1A 00 84 " POLL_DATA " 00", nullptr, 0x8400,
                   "Значение тока аналогового выходного сигнала вышло за предел ограничения"},
        NestedCase{"noStatus", 3, DEV3 "03 1A 00 00 " POLL_DATA " 00", nullptr, 0x0000,
                   "Нет ошибок"}),
    [](const auto& info) { return std::string(info.param.name); });

using NestedExchange = ModelFixture;

// The nested exchange runs the event loop: the daily roll-over (ClearAll) or the operator
// clearing the table may run meanwhile. The record being filled is not in the list yet, so
// neither can free it, and no reader sees it half filled.
TEST_F(NestedExchange, RecordSurvivesClearingDuringTheExchange) {
    Exchange(3, 3, DEV3 "03 1A 00 00 " POLL_DATA " 00");
    ASSERT_EQ(Stream(3).RecordCount(), 1);
    int seenDuringWait = -1;
    QTimer::singleShot(1, &engine, [this, &seenDuringWait] {
        seenDuringWait = Stream(3).RecordCount(); // the earlier record only
        project.ClearAll();
    });
    DeliverLater(DEV3 "30 03 00 00 05 00", 20);
    Exchange(3, 3, DEV3 "03 1A 00 81 " POLL_DATA " 00");
    EXPECT_EQ(seenDuringWait, 1);
    ASSERT_EQ(Stream(3).RecordCount(), 1);
    const TMeasItem& r = *Stream(3).RecordByIndex(0);
    EXPECT_EQ(r.Status, 0x8100);
    EXPECT_EQ(r.StateText, "Ei выходит за пределы допустимого значения;pH ниже 9,5");
    EXPECT_EQ(r.Stream, &Stream(3));
}

using ResponseTexts = ModelFixture;

TEST_F(ResponseTexts, WordsWithoutExchange) {
    const struct {
        uint16_t word;
        const char* text;
    } rows[] = {
        {0x4000, "Ошибка: 0x4000"},
        {0x0001, "Ошибка: 0x1"},
        {0x0040, "Команда не задействована"},
        {0x0084, "Ошибка: 0x84"},
        {0xFFFF, "Превышен интервал ожидания ответа"},
        {0xFFFE, "Ошибка: 0xFFFE"},
        {0x8400, "Значение тока аналогового выходного сигнала вышло за предел ограничения"}};
    for (const auto& row : rows) {
        EXPECT_EQ(ResponseText(row.word, 3, engine, book), QString::fromUtf8(row.text));
        EXPECT_EQ(engine.LastCommand(), 0) << "no exchange for " << std::hex << row.word;
    }
}

TEST_F(ResponseTexts, DirectCallRunsTheExchange) {
    DeliverLater(DEV3 "30 03 00 00 80 00");
    EXPECT_EQ(project.ResponseText(0x8100, 3), "Ошибка при измерении температуры");
    EXPECT_EQ(engine.LastCommand(), 48);
    // A device number without an entry: no exchange can be made, the text is empty.
    EXPECT_EQ(ResponseText(0x8100, 12, engine, book), "");
}

// Asks for the text of every poll answer's status word three times, as the status icons of
// one answer do, and counts the command 48 exchanges: answered or timed out.
class TEveryIcon : public IDataObserver {
public:
    explicit TEveryIcon(TProject& project) : project_(project) {}
    std::vector<QString> Texts;
    int Answers48 = 0;
    int Timeouts = 0;

    void AnswerReceived(const THartAnswer& a) override {
        if (a.Command == 48)
            ++Answers48;
        if (a.Command == 3)
            for (int i = 0; i < 3; ++i)
                Texts.push_back(project_.ResponseText(a.Status(), 3));
    }
    void LinkError() override {}
    void AnswerTimeout() override { ++Timeouts; }

private:
    TProject& project_;
};

struct OneReadCase {
    const char* name;
    const char* answer48; // or null: the analyser does not answer it
    const char* text;
};

void PrintTo(const OneReadCase& c, std::ostream* os) {
    *os << c.name;
}

class OneReadPerAnswer : public ModelFixture, public testing::WithParamInterface<OneReadCase> {
protected:
    OneReadPerAnswer() { engine.AddObserver(&icons); }
    ~OneReadPerAnswer() override { engine.RemoveObserver(&icons); }
    TEveryIcon icons{project};
};

// The record and every text the same answer needs share one exchange; a second one would get
// no answer here and show as a time-out and an empty text.
TEST_P(OneReadPerAnswer, RecordAndIconsShareOneExchange) {
    const OneReadCase& c = GetParam();
    if (c.answer48)
        DeliverLater(c.answer48);
    Exchange(3, 3, DEV3 "03 1A 00 81 " POLL_DATA " 00");
    EXPECT_EQ(icons.Answers48 + icons.Timeouts, 1) << "command 48 exchanges";
    ASSERT_EQ(Stream(3).RecordCount(), 1);
    EXPECT_EQ(Stream(3).RecordByIndex(0)->StateText, QString::fromUtf8(c.text));
    ASSERT_EQ(icons.Texts.size(), 3u);
    for (const QString& text : icons.Texts)
        EXPECT_EQ(text, QString::fromUtf8(c.text));
}

INSTANTIATE_TEST_SUITE_P(
    Command48, OneReadPerAnswer,
    testing::Values(OneReadCase{"bits", DEV3 "30 03 00 00 05 00",
                                "Ei выходит за пределы допустимого значения;pH ниже 9,5"},
                    OneReadCase{"statusIn48", DEV3 "30 03 00 81 05 00",
                                "Первичная переменная вышла за предел ограничения"},
                    // A failed exchange is not repeated for the other texts of the answer.
                    OneReadCase{"noAnswer", nullptr, ""}),
    [](const auto& info) { return std::string(info.param.name); });

using ReadPerAnswer = ModelFixture;

TEST_F(ReadPerAnswer, NextAnswerReadsAfresh) {
    TEveryIcon icons(project);
    engine.AddObserver(&icons);
    DeliverLater(DEV3 "30 03 00 00 05 00");
    Exchange(3, 3, DEV3 "03 1A 00 81 " POLL_DATA " 00");
    DeliverLater(DEV3 "30 03 00 00 80 00");
    Exchange(3, 3, DEV3 "03 1A 00 81 " POLL_DATA " 00");
    engine.RemoveObserver(&icons);
    EXPECT_EQ(icons.Answers48, 2);
    EXPECT_EQ(icons.Timeouts, 0);
    ASSERT_EQ(Stream(3).RecordCount(), 2);
    EXPECT_EQ(Stream(3).RecordByIndex(0)->StateText,
              "Ei выходит за пределы допустимого значения;pH ниже 9,5");
    EXPECT_EQ(Stream(3).RecordByIndex(1)->StateText, "Ошибка при измерении температуры");
    ASSERT_EQ(icons.Texts.size(), 6u);
    EXPECT_EQ(icons.Texts[2], "Ei выходит за пределы допустимого значения;pH ниже 9,5");
    EXPECT_EQ(icons.Texts[3], "Ошибка при измерении температуры");
}

TEST_F(ReadPerAnswer, OutsideAnAnswerEveryCallReads) {
    DeliverLater(DEV3 "30 03 00 00 05 00");
    EXPECT_EQ(project.ResponseText(0x8100, 3),
              "Ei выходит за пределы допустимого значения;pH ниже 9,5");
    DeliverLater(DEV3 "30 03 00 00 80 00");
    EXPECT_EQ(project.ResponseText(0x8100, 3), "Ошибка при измерении температуры");
}

TEST(AdditionalStatus, JoinsBitTextsInOrder) {
    EXPECT_EQ(AdditionalStatusText(TDevice_LM_310::Class(), 0x05),
              "Ei выходит за пределы допустимого значения;pH ниже 9,5");
    EXPECT_EQ(AdditionalStatusText(TDevice_LM_320::Class(), 0x60),
              "Сопротивление Na электрода выходит за пределы ограничения;Сопротивление pH "
              "электрода выходит за пределы ограничения");
    EXPECT_EQ(AdditionalStatusText(TDevice_LM_310::Class(), 0), "");
    EXPECT_EQ(AdditionalStatusText(nullptr, 0xFF), "");
    EXPECT_EQ(AdditionalStatusText(TDevice_LM_310::Class(), 0xFF).count(';'), 7);
}

} // namespace
