/*
 * Shows a line scan as the runner works through it and hands back the analyser the operator picks.
 * The runner's Progress signal redraws the counter, the rows and the buttons from the scan it
 * holds; its Finished signal launches a scan that had to wait for an earlier one. A tree item is
 * tied to its scan row by an index kept in its user data, and picking goes back through that
 * index. Any way of closing stops the runner.
 */
#include "ScanDialog.h"

#include "AddressManager.h"
#include "ScanRunner.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Column order of the tree. The header captions must come in the same order and number, and
// colAddress also carries the row index under Qt::UserRole.
enum TColumn { colAddress, colSerial, colKind, colNumber, colCount };

const QString kForeignHint =
    QStringLiteral("Прибор другого изготовителя: в адресную книгу не заносится");

} // namespace

// The runner is a child of the dialog, so Qt deletes it with the dialog and the destructor has
// nothing to do.
TfmScan::TfmScan(TDataManager& engine, const TAddressManager& book, QWidget* parent)
    : QDialog(parent), book_(book), runner_(new TScanRunner(engine, this)) {
    setWindowTitle(QStringLiteral("Поиск приборов"));
    setWindowModality(Qt::WindowModal);
    resize(780, 380);

    auto* layout = new QVBoxLayout(this);
    lbNote = new QLabel(linescan::DurationNote(), this);
    lbNote->setWordWrap(true);
    layout->addWidget(lbNote);
    auto* progress = new QHBoxLayout;
    lbProgress = new QLabel(this);
    lbProgress->setMinimumWidth(220);
    progress->addWidget(lbProgress);
    pbProgress = new QProgressBar(this);
    pbProgress->setTextVisible(false);
    progress->addWidget(pbProgress, 1);
    layout->addLayout(progress);

    lvDevices = new QTreeWidget(this);
    lvDevices->setRootIsDecorated(false);
    lvDevices->setUniformRowHeights(true);
    lvDevices->setSelectionMode(QAbstractItemView::SingleSelection);
    // The captions from linescan cover the columns before colNumber; the one appended here belongs
    // to colNumber.
    QStringList titles = linescan::ColumnTitles();
    titles << QStringLiteral("Номер прибора");
    lvDevices->setHeaderLabels(titles);
    QHeaderView* header = lvDevices->header();
    header->setStretchLastSection(false);
    for (int c = 0; c < colCount; ++c)
        header->setSectionResizeMode(c, c == colKind ? QHeaderView::Stretch
                                                     : QHeaderView::ResizeToContents);
    layout->addWidget(lvDevices, 1);

    auto* buttons = new QHBoxLayout;
    btStop = new QPushButton(QStringLiteral("Остановить"), this);
    btPick = new QPushButton(QStringLiteral("Выбрать"), this);
    btPick->setDefault(true);
    btClose = new QPushButton(QStringLiteral("Закрыть"), this);
    // Without autoDefault, focus on this button or on btStop does not take Enter away from btPick.
    btClose->setAutoDefault(false);
    btStop->setAutoDefault(false);
    buttons->addWidget(btStop);
    buttons->addStretch();
    buttons->addWidget(btPick);
    buttons->addWidget(btClose);
    layout->addLayout(buttons);

    connect(btStop, &QPushButton::clicked, runner_, &TScanRunner::Stop);
    connect(btPick, &QPushButton::clicked, this, [this] { PickItem(lvDevices->currentItem()); });
    connect(btClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(lvDevices, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { PickItem(item); });
    connect(lvDevices, &QTreeWidget::itemSelectionChanged, this, &TfmScan::UpdateButtons);
    connect(runner_, &TScanRunner::Progress, this, [this] {
        ShowProgress();
        FillList();
        UpdateButtons();
    });
    connect(runner_, &TScanRunner::Finished, this, [this] {
        if (startPending_ && isVisible()) {
            // Cleared before the call, because StartScan() sets it again if the runner still
            // refuses.
            startPending_ = false;
            StartScan();
        }
    });
    UpdateButtons();
}

TfmScan::~TfmScan() = default;

void TfmScan::StartScan() {
    if (!isVisible())
        open();
    if (!runner_->Start()) {
        // The last scan still finishes the exchange on the line.
        startPending_ = true;
        runner_->Stop();
        lbProgress->setText(QStringLiteral("Завершается предыдущий поиск…"));
        return;
    }
    // FillList() reuses items by index and never gives back flags it took away, so rows of the
    // last scan must go before new ones come.
    lvDevices->clear();
    ShowProgress();
    UpdateButtons();
}

// accept(), reject() and the window's close button all end here, so one override covers them.
void TfmScan::done(int result) {
    // Closing ends the scan after the exchange on the line; nothing more is sent.
    startPending_ = false;
    runner_->Stop();
    QDialog::done(result);
}

void TfmScan::ShowProgress() {
    const linescan::TLineScan& scan = runner_->Scan();
    const QString text = scan.ProgressText();
    if (!text.isEmpty())
        lbProgress->setText(text);
    // The range goes first: QProgressBar ignores a value outside its range, and the number of
    // known steps may have changed since the last call.
    pbProgress->setRange(0, scan.StepsKnown());
    pbProgress->setValue(scan.StepsDone());
}

// Updates items in place instead of rebuilding them, so the selection survives each progress step.
void TfmScan::FillList() {
    const auto& rows = runner_->Scan().Rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const linescan::TScanRow& row = rows[i];
        const int index = static_cast<int>(i);
        QTreeWidgetItem* item = lvDevices->topLevelItem(index);
        if (!item) {
            // The new item is appended, so its position equals the row index: with two items and
            // three rows, i = 2 finds none and creates item 2.
            item = new QTreeWidgetItem(lvDevices);
            item->setData(colAddress, Qt::UserRole, index);
        }
        item->setText(colAddress, row.AddressText());
        item->setText(colSerial, row.SerialText());
        item->setText(colKind, row.KindText());
        item->setText(colNumber,
                      row.IsAnalyser() ? BookNumbersText(book_, row.Identity.DeviceId) : QString());
        if (!row.Pickable()) {
            item->setFlags(Qt::NoItemFlags);
            for (int c = 0; c < colCount; ++c)
                item->setToolTip(c, row.KindText() + QStringLiteral(". ") + kForeignHint);
        }
    }
}

void TfmScan::UpdateButtons() {
    btStop->setEnabled(runner_->Running() && !runner_->Scan().Stopped());
    QTreeWidgetItem* item = lvDevices->currentItem();
    // The current item can be deselected and still be current, so both states are checked.
    btPick->setEnabled(item && item->isSelected() && (item->flags() & Qt::ItemIsSelectable));
}

void TfmScan::PickItem(QTreeWidgetItem* item) {
    if (!item || !(item->flags() & Qt::ItemIsSelectable))
        return;
    const int index = item->data(colAddress, Qt::UserRole).toInt();
    const auto& rows = runner_->Scan().Rows();
    if (index < 0 || static_cast<std::size_t>(index) >= rows.size() ||
        !rows[static_cast<std::size_t>(index)].Pickable())
        return;
    // A copy, taken before accept(): that call runs done(), which acts on the runner owning these
    // rows.
    const linescan::TScanRow row = rows[static_cast<std::size_t>(index)];
    accept();
    // Sent after accept(), so the receiver runs with the dialog already closed.
    emit Picked(row.SerialText(), linescan::KindName(row.Kind));
}
