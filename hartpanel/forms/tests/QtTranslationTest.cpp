// Qt's own texts in Russian: standard buttons, the file dialog's question before replacing a
// file, the edit fields' context menu; and the question box of the program, whose default
// answer is "Нет".
#include "QtTranslation.h"
#include "TestApp.h"
#include "UserDialogs.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

QString Plain(QString text) {
    return text.remove(QLatin1Char('&'));
}

TEST(QtRussian, StandardTextsAreRussian) {
    ASSERT_TRUE(InstallQtRussian(TestApp()));
    EXPECT_TRUE(InstallQtRussian(TestApp())); // a second call changes nothing

    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes |
                         QDialogButtonBox::No | QDialogButtonBox::Save);
    EXPECT_EQ(Plain(box.button(QDialogButtonBox::Cancel)->text()), "Отмена");
    EXPECT_EQ(Plain(box.button(QDialogButtonBox::Yes)->text()), "Да");
    EXPECT_EQ(Plain(box.button(QDialogButtonBox::No)->text()), "Нет");
    EXPECT_EQ(Plain(box.button(QDialogButtonBox::Save)->text()), "Сохранить");

    // The save dialog's question before it replaces a file, and an edit field's context menu.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog",
                                          "%1 already exists.\nDo you want to replace it?"),
              "%1 уже существует.\nЗаменить его?");
    EXPECT_NE(QCoreApplication::translate("QLineEdit", "&Undo"), "&Undo");
    EXPECT_NE(QCoreApplication::translate("QLineEdit", "Select All"), "Select All");
}

TEST(QtRussian, QuestionBoxAnswersNoByDefault) {
    ASSERT_TRUE(InstallQtRussian(TestApp()));
    QString yes, no, defaultText;
    // The box runs its own event loop; the timer finds it there and presses its default button.
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        timer.stop();
        yes = Plain(box->button(QMessageBox::Yes)->text());
        no = Plain(box->button(QMessageBox::No)->text());
        if (QPushButton* button = box->defaultButton()) {
            defaultText = Plain(button->text());
            button->click();
        } else {
            box->reject();
        }
    });
    timer.start();
    TQtUserDialogs dialogs;
    EXPECT_FALSE(dialogs.Question("ЛМ-3 HART", "Удалить 3 записи? Они не попадут в архив."));
    EXPECT_EQ(yes, "Да");
    EXPECT_EQ(no, "Нет");
    EXPECT_EQ(defaultText, "Нет");
}

} // namespace
