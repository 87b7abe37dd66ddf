/*
 * Lists one device's recorded setting changes in a table, reading them from disk on demand. The
 * constructor only builds the controls; nothing is read until ShowDevice stores the device and
 * calls Reload. Reload empties the table before a fresh read, so a failed read leaves no rows of
 * an earlier device behind. The status line then carries either the record count or the reason why
 * the table is empty.
 */
#include "ChangeLogWindow.h"

#include "ChangeLog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TChangeLogWindow::TChangeLogWindow(QString filesFolder, QWidget* parent)
    : QDialog(parent), filesFolder_(std::move(filesFolder)) {
    setObjectName(QStringLiteral("fmChangeLog"));
    setModal(false);
    resize(900, 400);
    auto* layout = new QVBoxLayout(this);
    table_ = new QTreeWidget(this);
    table_->setObjectName(QStringLiteral("lvChanges"));
    table_->setRootIsDecorated(false);
    table_->setAlternatingRowColors(true);
    table_->setHeaderLabels({QStringLiteral("Время"), QStringLiteral("Пользователь"),
                             QStringLiteral("Параметр"), QStringLiteral("Было"),
                             QStringLiteral("Записано"), QStringLiteral("Итог"),
                             QStringLiteral("Ответ прибора")});
    table_->setAccessibleName(QStringLiteral("Журнал изменений"));
    layout->addWidget(table_);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("lbChangesStatus"));
    reload_ = new QPushButton(QStringLiteral("Обновить"), this);
    reload_->setObjectName(QStringLiteral("btChangesReload"));
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(status_, 1);
    buttons->addWidget(reload_);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(reload_, &QPushButton::clicked, this, [this] { Reload(); });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
}

// The number is stored before Reload, which takes it from device_; deviceText goes into the title
// only. A negative number ends in an empty table and the no-device message.
void TChangeLogWindow::ShowDevice(int device, const QString& deviceText) {
    device_ = device;
    setWindowTitle(QStringLiteral("Журнал изменений — прибор %1").arg(deviceText));
    Reload();
}

void TChangeLogWindow::Reload() {
    // clear() removes the rows but keeps the header labels set in the constructor.
    table_->clear();
    if (device_ < 0) {
        status_->setText(QStringLiteral("Прибор не выбран"));
        return;
    }
    changes::TChangeLines lines;
    QString error;
    if (!changes::Read(filesFolder_, device_, {}, {}, &lines, &error)) {
        status_->setText(error);
        return;
    }
    // Newest first: the file is in the order of the writes.
    for (auto r = lines.Records.rbegin(); r != lines.Records.rend(); ++r) {
        auto* row = new QTreeWidgetItem(table_);
        row->setText(0, r->Time.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
        row->setText(1, r->User);
        row->setText(2, r->Setting);
        // An OtherMaster record leaves this cell blank whatever Before holds; for the other
        // outcomes an empty Before is replaced by the not-read text.
        row->setText(3, r->Outcome == changes::TOutcome::OtherMaster ? QString()
                        : r->Before.isEmpty()                        ? changes::NotReadText()
                                                                     : r->Before);
        row->setText(4, r->Sent);
        row->setText(5, changes::OutcomeText(r->Outcome));
        row->setText(6, r->Reply);
        if (r->Outcome == changes::TOutcome::Refused || r->Outcome == changes::TOutcome::NoAnswer)
            for (int column = 0; column < table_->columnCount(); ++column)
                row->setForeground(column, Qt::darkRed);
    }
    // Fitted after the last row is in, because the fit measures the contents present at the call.
    for (int column = 0; column < table_->columnCount(); ++column)
        table_->resizeColumnToContents(column);
    QString status = QStringLiteral("Записей: %1").arg(lines.Records.size());
    // Unreadable lines are counted beside the records, not among them: 12 records and 2 such lines
    // show as 12 and 2.
    if (lines.Unreadable > 0)
        status += QStringLiteral("; непрочитанных строк: %1").arg(lines.Unreadable);
    status_->setText(status);
}
