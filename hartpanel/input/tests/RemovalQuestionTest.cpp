// The question before readings are removed from the table: counts, Russian agreement with the
// number, and no question when nothing would be lost.
#include "RemovalQuestion.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(RemovalQuestion, Texts) {
    struct Case {
        int count;
        int unarchived;
        const char* text;
    };
    const std::vector<Case> cases = {
        {1, 1, "Удалить 1 запись? Она не попадёт в архив."},
        {2, 2, "Удалить 2 записи? Они не попадут в архив."},
        {4, 4, "Удалить 4 записи? Они не попадут в архив."},
        {5, 5, "Удалить 5 записей? Они не попадут в архив."},
        {11, 11, "Удалить 11 записей? Они не попадут в архив."},
        {12, 12, "Удалить 12 записей? Они не попадут в архив."},
        {21, 21, "Удалить 21 запись? Они не попадут в архив."},
        {22, 22, "Удалить 22 записи? Они не попадут в архив."},
        {111, 111, "Удалить 111 записей? Они не попадут в архив."},
        {1440, 1440, "Удалить 1440 записей? Они не попадут в архив."},
        // Some of them reached the archive already (a roll-over that failed half-way).
        {5, 3, "Удалить 5 записей? 3 из них ещё не в архиве и не попадут в него."},
        {5, 1, "Удалить 5 записей? 1 из них ещё не в архиве и не попадёт в него."},
        {30, 21, "Удалить 30 записей? 21 из них ещё не в архиве и не попадёт в него."},
        {30, 11, "Удалить 30 записей? 11 из них ещё не в архиве и не попадут в него."},
        // Nothing would be lost: nothing to ask.
        {3, 0, ""},
        {0, 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(input::RemovalQuestion(c.count, c.unarchived), QString::fromUtf8(c.text))
            << c.count << "/" << c.unarchived;
}

} // namespace
