// The change record's window: the device's lines newest first, refusals marked, another
// device's file not shown, "Обновить" reading what was appended since.
#include "ChangeLogWindow.h"
#include "ChangeLog.h"
#include "TestApp.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using changes::TOutcome;

// Change records are written to a temporary folder with changes::Append, and the window opened on
// that folder is read back through its tree widget. At builds records that differ only in minute,
// setting, outcome and previous value, so the minute alone decides the expected order. Column
// collects one column from top to bottom, which lets a single comparison check both the cells and
// the row count. A second append followed by a click on the reload button then checks that an open
// window picks up new lines.
changes::TChangeRecord At(int minute, const QString& setting, TOutcome outcome,
                          const QString& before = "1") {
    // The reason text is filled for a refusal alone, so column 6 is expected to be empty in the
    // other rows.
    return {QDateTime(QDate(2026, 12, 18), QTime(8, minute)),
            "operator",
            2,
            "0A1B2C",
            setting,
            before,
            "2",
            outcome,
            outcome == TOutcome::Refused ? "Доступ ограничен (код 16)" : ""};
}

QStringList Column(const QTreeWidget* table, int column) {
    QStringList out;
    for (int i = 0; i < table->topLevelItemCount(); ++i)
        out << table->topLevelItem(i)->text(column);
    return out;
}

TEST(ChangeLogWindow, NewestFirstAndReloaded) {
    TestApp();
    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(changes::Append(dir.path(), 2,
                                {At(1, "Усреднение, с", TOutcome::Answered),
                                 At(2, "Выход", TOutcome::Refused, ""),
                                 At(3, "Конфигурация", TOutcome::OtherMaster, "")},
                                &error));
    // At still puts 2 in the record's third field, so what keeps this line out of the window is
    // the 3 given to Append.
    ASSERT_TRUE(
        changes::Append(dir.path(), 3, {At(4, "Другой прибор", TOutcome::Answered)}, &error));
    TChangeLogWindow window(dir.path());
    window.ShowDevice(2, "2 (ЛМ-310, 0A1B2C)");
    EXPECT_FALSE(window.isModal());
    EXPECT_TRUE(window.windowTitle().contains("2 (ЛМ-310, 0A1B2C)"));
    const QTreeWidget* table = window.Table();
    EXPECT_EQ(Column(table, 2), (QStringList{"Конфигурация", "Выход", "Усреднение, с"}));
    // An empty previous value reads "не прочитано" in the refused row but stays blank for a change
    // by another master.
    EXPECT_EQ(Column(table, 3), (QStringList{"", "не прочитано", "1"}));
    EXPECT_EQ(Column(table, 5), (QStringList{"изменено другим мастером", "отказ", "ответил"}));
    EXPECT_EQ(Column(table, 6), (QStringList{"", "Доступ ограничен (код 16)", ""}));
    // Row 1 is the refusal of minute 2, between minutes 3 and 1.
    EXPECT_EQ(table->topLevelItem(1)->foreground(0).color(), QColor(Qt::darkRed));

    ASSERT_TRUE(
        changes::Append(dir.path(), 2, {At(5, "Нижний предел", TOutcome::NoAnswer)}, &error));
    // The button and the label are found by object name, so the window has to keep these names.
    window.findChild<QPushButton*>("btChangesReload")->click();
    EXPECT_EQ(Column(table, 2).first(), "Нижний предел");
    // Three lines plus the new one; counting the other device's line would give 5.
    EXPECT_EQ(window.findChild<QLabel*>("lbChangesStatus")->text(), "Записей: 4");
}

} // namespace
