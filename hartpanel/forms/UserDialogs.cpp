/*
 * Puts modal Qt boxes behind a replaceable interface. UserDialogs() looks at the installed pointer
 * on each call, so a replacement takes effect from the next call on. Every Qt box blocks its
 * caller until the operator closes it.
 */
#include "UserDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {
// Whoever installs an object keeps it alive until another one or nullptr takes its place.
IUserDialogs* installed = nullptr;

// Looked up for each box, so one opened from a dialog belongs to that dialog.
QWidget* Owner() {
    return QApplication::activeWindow();
}
} // namespace

void TQtUserDialogs::Information(const QString& title, const QString& text) {
    QMessageBox::information(Owner(), title, text);
}

void TQtUserDialogs::Warning(const QString& title, const QString& text) {
    QMessageBox::warning(Owner(), title, text);
}

void TQtUserDialogs::Error(const QString& title, const QString& text) {
    QMessageBox::critical(Owner(), title, text);
}

bool TQtUserDialogs::Question(const QString& title, const QString& text) {
    // Questions guard against losing something: Enter answers "Нет".
    return QMessageBox::question(Owner(), title, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

QString TQtUserDialogs::InputText(const QString& title, const QString& label, const QString& text,
                                  bool* ok) {
    bool accepted = false;
    QString result =
        QInputDialog::getText(Owner(), title, label, QLineEdit::Normal, text, &accepted);
    if (ok)
        *ok = accepted;
    // On cancel getText gives a null string, so the initial text is put back; an accepted empty
    // line stays empty.
    return accepted ? result : text;
}

QString TQtUserDialogs::SaveFileName(const QString& title, const QString& filter,
                                     const QString& defaultName) {
    // Qt takes the name through its directory argument and preselects the file named there.
    return QFileDialog::getSaveFileName(Owner(), title, defaultName, filter);
}

QString TQtUserDialogs::OpenFileName(const QString& title, const QString& filter) {
    return QFileDialog::getOpenFileName(Owner(), title, QString(), filter);
}

bool TQtUserDialogs::ConfirmWrite(const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, Owner());
    QPushButton* write = box.addButton(QStringLiteral("Записать"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    // A write changes the analyser: Enter cancels, only a deliberate choice writes.
    box.setDefaultButton(cancel);
    // Esc and the window's close button count as "Отмена", giving false.
    box.setEscapeButton(cancel);
    box.exec();
    // With added buttons exec()'s result is no standard button code, so the clicked button itself
    // is compared.
    return box.clickedButton() == write;
}

IUserDialogs& UserDialogs() {
    static TQtUserDialogs qtDialogs;
    return installed ? *installed : qtDialogs;
}

void SetUserDialogs(IUserDialogs* dialogs) {
    installed = dialogs;
}
