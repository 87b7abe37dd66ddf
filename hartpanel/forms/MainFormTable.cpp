// The measurement table of the main window: rows, comments, deletion and export. The records'
// keeping (the journal, the archive) is the station's.
#include "MainForm.h"

#include "AppObjects.h"
#include "Cp1251.h"
#include "FileSave.h"
#include "GraphicControl.h"
#include "LM_310.h"
#include "MeasRows.h"
#include "OverviewFeed.h"
#include "RemovalQuestion.h"
#include "Station.h"
#include "UserDialogs.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QSet>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Shows the current device's records as rows and lets the operator comment, delete, clear and
// export them. Each row made by NewRow carries the raw address of its record, which is valid only
// until the station removes that record. Dialogs run the event loop and records may go meanwhile,
// so the handlers check again afterwards, by the station's removal counter or by a search of the
// current stream, before they use an address. FillTable rebuilds the rows, the chart and the
// overview together, while AddTableRow appends a single row.
constexpr int kRecordRole = Qt::UserRole + 1;
const QString kTableCaption = QStringLiteral("ЛМ-3 HART");
} // namespace

void TfmMain::BuildTablePage() {
    tsTable = new QWidget;
    tsTable->setObjectName(QStringLiteral("tsTable"));
    pcMeas->addWidget(tsTable);
    lvTable = new QTreeWidget(tsTable);
    lvTable->setObjectName(QStringLiteral("lvTable"));
    lvTable->setAccessibleName(QStringLiteral("Таблица измерений"));
    lvTable->setRootIsDecorated(false);
    lvTable->setUniformRowHeights(true);
    lvTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvTable->setAllColumnsShowFocus(true);
    // Grid lines between the cells. An item rule takes the painting of items over from the
    // style, so the selected rows get their colours back explicitly.
    lvTable->setStyleSheet(
        QStringLiteral("QTreeView::item { border-right: 1px solid #d0d0d0; "
                       "border-bottom: 1px solid #d0d0d0; }"
                       "QTreeView::item:selected { background: palette(highlight); "
                       "color: palette(highlighted-text); }"));
    lvTable->setColumnCount(measrows::kColumnCount);
    lvTable->setHeaderLabels(measrows::TableCaptions(false));
    // One width per column: a missing value would silently become a zero width, and one too many
    // would not compile.
    const int widths[measrows::kColumnCount] = {80, 80, 60, 80, 50, 70, 150, 100};
    for (int i = 0; i < measrows::kColumnCount; ++i)
        lvTable->setColumnWidth(i, widths[i]);
    // Without this policy the signal connected below is not emitted.
    lvTable->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lvTable, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { lvTableContextMenu(pos); });
    auto* layout = new QVBoxLayout(tsTable);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lvTable);
}

void TfmMain::lvTableContextMenu(const QPoint& pos) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("Добавить комментарий..."), this,
                   [this] { actCommentExecute(); });
    // The position comes in viewport coordinates, so the viewport does the mapping; the tree's own
    // would be off by the header.
    menu.exec(lvTable->viewport()->mapToGlobal(pos));
}

// Gives back the stored address without checking that the record still exists. A null row, or one
// with no address stored, gives null.
const TMeasItem* TfmMain::RecordOf(const QTreeWidgetItem* row) {
    return row ? reinterpret_cast<const TMeasItem*>(row->data(0, kRecordRole).value<quintptr>())
               : nullptr;
}

// Walks the table from the top, so the result is in row order. The export order and the choice of
// the first selected row for a comment rest on this.
QList<QTreeWidgetItem*> TfmMain::SelectedRows() const {
    QList<QTreeWidgetItem*> rows;
    const int count = lvTable->topLevelItemCount();
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem* row = lvTable->topLevelItem(i);
        if (row->isSelected())
            rows.append(row);
    }
    return rows;
}

// Compares addresses and never reads through the pointer, so it may be given one whose record is
// already gone. The search starts at the end, where the latest additions are.
bool TfmMain::IsCurrentRecord(const TMeasItem* record) const {
    const TMeasStream* stream = CurrentStream();
    if (!stream || !record)
        return false;
    for (int i = stream->RecordCount() - 1; i >= 0; --i)
        if (stream->RecordByIndex(i) == record)
            return true;
    return false;
}

namespace {
QTreeWidgetItem* NewRow(const TMeasItem& record) {
    auto* row = new QTreeWidgetItem(measrows::TableRow(FieldsOf(record), QLocale()));
    // The address is kept as an integer in column 0, so the record passed in must be the one held
    // by the stream, not a temporary copy.
    row->setData(0, kRecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(&record)));
    return row;
}
} // namespace

void TfmMain::AddTableRow(const TMeasItem& record) {
    lvTable->addTopLevelItem(NewRow(record));
}

void TfmMain::FillTable() {
    lvTable->setUpdatesEnabled(false);
    lvTable->clear();
    const int number = CurrentDevice();
    TProject* project = Project();
    if (number >= 0 && project) {
        // Creates an empty stream for a device that has none yet. With a negative number this is
        // skipped, but the cleared table, the chart and the overview are still brought up to date.
        const TMeasStream& stream = project->FindOrCreateStream(number);
        QList<QTreeWidgetItem*> rows;
        rows.reserve(stream.RecordCount());
        for (int i = 0; i < stream.RecordCount(); ++i)
            rows.append(NewRow(*stream.RecordByIndex(i)));
        // The rows go in with one call while painting is off, so a long stream does not cause a
        // repaint per row.
        lvTable->addTopLevelItems(rows);
    }
    lvTable->setUpdatesEnabled(true);
    FillChart();
    // The records were brought back or the device changed: the overview takes what it missed.
    if (overview_)
        overview_->Rebuild();
}

void TfmMain::actCommentExecute() {
    const QList<QTreeWidgetItem*> selected = SelectedRows();
    if (selected.isEmpty() || !CurrentTask())
        return;
    const TMeasItem* record = RecordOf(selected.first());
    // The row may be older than the stream's present contents, so this test must come before the
    // first read of the record.
    if (!IsCurrentRecord(record))
        return;
    bool ok = false;
    const QString initial = record->Comment; // the record may be freed while the box is open
    // The counter covers what the address test cannot: after a removal a new record may get the
    // same address and pass as the old one. The address test in turn covers a change of device,
    // which removes nothing.
    const uint64_t removedBefore = station_->RecordsRemoved();
    const QString text = UserDialogs().InputText(
        QStringLiteral("Комментарий"), QStringLiteral("Введите текст коментария"), initial, &ok);
    // The box runs the event loop: a roll-over or a deletion may have freed the record.
    if (station_->RecordsRemoved() != removedBefore || !IsCurrentRecord(record))
        return;
    station_->Comment(*record, text);
    // The row is looked up again by record, since a refill during the dialog would have destroyed
    // the row selected before. Column 7 is the comment.
    for (int i = 0; i < lvTable->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = lvTable->topLevelItem(i);
        if (RecordOf(row) == record)
            row->setText(7, text);
    }
}

// Asks before records are removed. The records must still exist on entry, as each is looked up in
// the archive. Five records with two of them archived give RemovalQuestion(5, 3); an empty
// question means consent without a box. The answer is false if anything was removed while the box
// was open, even after a yes.
bool TfmMain::ConfirmRemoval(const QList<const TMeasItem*>& records) {
    int unarchived = 0;
    for (const TMeasItem* record : records)
        unarchived += station_->IsArchived(record) ? 0 : 1;
    const QString question = input::RemovalQuestion(static_cast<int>(records.size()), unarchived);
    if (question.isEmpty())
        return true;
    // The box runs the event loop: a roll-over may take the records meanwhile.
    const uint64_t removedBefore = station_->RecordsRemoved();
    const bool yes = UserDialogs().Question(kTableCaption, question);
    return yes && station_->RecordsRemoved() == removedBefore;
}

void TfmMain::actTableDeleteExecute() {
    TMeasStream* stream = CurrentStream();
    if (!CurrentTask() || !stream)
        return;
    QList<const TMeasItem*> records;
    for (QTreeWidgetItem* row : SelectedRows())
        records.append(RecordOf(row));
    if (records.isEmpty() || !ConfirmRemoval(records))
        return;
    // The stream and the rows are fetched anew, because a refill while the question was open would
    // have left the old row pointers dangling.
    stream = CurrentStream();
    if (!stream)
        return;
    const QList<QTreeWidgetItem*> rows = SelectedRows();
    QList<const TMeasItem*> removing;
    for (QTreeWidgetItem* row : rows) {
        removing.append(RecordOf(row));
        // The chart's points go while the records still exist; after RemoveRecords the addresses
        // must not be used.
        Chart->RemovePoint(removing.last());
    }
    station_->RemoveRecords(*stream, removing);
    lvTable->setUpdatesEnabled(false);
    // Deleting an item also takes it out of its tree, so no separate removal is needed.
    qDeleteAll(rows);
    lvTable->setUpdatesEnabled(true);
}

void TfmMain::actTableClearExecute() {
    // A reading that arrives while the question is open was not counted: ask again.
    for (qsizetype asked = -1;;) {
        const TMeasStream* stream = CurrentStream();
        if (!stream || stream->RecordCount() == asked)
            break;
        QList<const TMeasItem*> records;
        for (int i = 0; i < stream->RecordCount(); ++i)
            records.append(stream->RecordByIndex(i));
        if (!ConfirmRemoval(records))
            return;
        asked = records.size();
    }
    // The rows go before the records, so no row is left pointing at a freed one. Without a stream
    // the table and the chart are emptied all the same.
    lvTable->clear();
    Chart->ClearPoints();
    if (TMeasStream* stream = CurrentStream())
        station_->ClearStream(*stream);
}

void TfmMain::actTableExportExecute() {
    // This selection only decides whether to offer the file dialog; the rows written are taken
    // again after it.
    const QList<QTreeWidgetItem*> selected = SelectedRows();
    if (selected.isEmpty())
        return;
    QString fileName = UserDialogs().SaveFileName(QStringLiteral("Сохранить выделенное"),
                                                  QStringLiteral("CSV-файл (*.csv)"), QString());
    if (fileName.isEmpty())
        return;
    // "run" becomes "run.csv", while "run.txt" stays, and so does "run.5", whose "5" counts as a
    // suffix.
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".csv");

    // The rows may have gone while the dialog ran the event loop: take what is still there.
    QByteArray bytes = cp1251::Encode(measrows::CsvHeader()) + "\r\n";
    const QLocale locale;
    // A set of the live addresses is built once, which spares a scan of the whole stream for each
    // selected row.
    QSet<const TMeasItem*> current;
    if (const TMeasStream* stream = CurrentStream())
        for (int i = 0; i < stream->RecordCount(); ++i)
            current.insert(stream->RecordByIndex(i));
    for (QTreeWidgetItem* row : SelectedRows()) {
        const TMeasItem* record = RecordOf(row);
        // This test has to precede FieldsOf, which reads the record. If no selected row passes,
        // the file holds the header alone.
        if (!current.contains(record))
            continue;
        TRecordFields fields = FieldsOf(*record);
        // The state is taken from the row's own text in column 6, so the file says what the table
        // shows.
        fields.StateText = row->text(6);
        bytes += cp1251::Encode(measrows::ExportLine(fields, locale)) + "\r\n";
    }
    // Written beside the target, synced and renamed over it: a failure or a full disk leaves
    // the old file (or none), never a half-written one.
    QString reason;
    if (!fileio::SaveFile(fileName, bytes, &reason)) {
        ShowError(QStringLiteral("Не удалось записать файл %1: %2").arg(fileName, reason));
        return;
    }
}
