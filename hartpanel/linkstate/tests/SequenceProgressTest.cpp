// Progress and cancel of request sequences: the step text of the innermost sequence, a cancel
// that reaches only the sequence running innermost, and the signals the status bar follows.
#include "SequenceProgress.h"

#include <gtest/gtest.h>

// Readable texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

TEST(SequenceProgress, StepAndAttemptOfTheInnermostSequence) {
    TSequenceProgress progress;
    int changes = 0;
    QObject::connect(&progress, &TSequenceProgress::Changed, [&changes] { ++changes; });
    EXPECT_FALSE(progress.Running());
    EXPECT_EQ(progress.Text(), QString());
    {
        TSequenceProgress::TRun outer(progress, 10);
        EXPECT_TRUE(progress.Running());
        outer.StartRequest(3);
        EXPECT_EQ(progress.Text(), QString("Запрос 3 из 10"));
        outer.Control()->OnAttempt(2, 4);
        EXPECT_EQ(progress.Text(), QString("Запрос 3 из 10, попытка 2 из 4"));
        {
            // The address dialog's check started inside the wait of a page's request.
            TSequenceProgress::TRun inner(progress, 1);
            inner.StartRequest(1);
            inner.Control()->OnAttempt(5, 8);
            EXPECT_EQ(progress.Text(), QString("Запрос 1 из 1, попытка 5 из 8"));
            progress.Cancel();
            EXPECT_TRUE(inner.Cancelled());
            EXPECT_FALSE(outer.Cancelled());
        }
        EXPECT_EQ(progress.Text(), QString("Запрос 3 из 10, попытка 2 из 4"));
        outer.StartRequest(4); // a new request starts without an attempt
        EXPECT_EQ(progress.Text(), QString("Запрос 4 из 10"));
        progress.Cancel();
        EXPECT_TRUE(outer.Cancelled());
        // Shown at once, until the sequence has ended; without an engine nothing is known of
        // the line.
        EXPECT_EQ(progress.Text(), QString("Прерывается…"));
    }
    EXPECT_FALSE(progress.Running());
    EXPECT_EQ(progress.Text(), QString());
    // Every change above was signalled: 2 begins, 3 starts, 2 attempts, 2 cancels, 2 ends.
    EXPECT_EQ(changes, 11);
    progress.Cancel(); // nothing runs: nothing happens
    EXPECT_EQ(changes, 11);
}

} // namespace
