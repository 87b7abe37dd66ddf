// The table of the history view: the loaded readings of one device, or of all of them merged
// by time, made into rows only when the view asks for them, so a month of fifteen analysers
// opens at once and scrolls without delay. The rows' texts are those of the table and the
// export (MeasRows.h).
#pragma once

#include "ArchiveLine.h"
#include "HistoryLoader.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QLocale>
#include <QStringList>

#include <memory>
#include <vector>

class THistoryTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { Time, Device, Value, Unit, Temperature, Current, State, Comment, ColumnCount };

    explicit THistoryTableModel(QObject* parent = nullptr);

    // The loaded readings and a name for each series; every device shown.
    void SetData(std::shared_ptr<const history::TResult> data, QStringList names);
    // The series shown (an index into the data's Series), or -1 for all merged by time.
    void SetDevice(int series);
    int ShownDevice() const { return device_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The fields of a row, as the export writes them.
    TRecordFields Fields(int row) const;
    // The export file of the rows (all when `rows` is empty): the export header and one line
    // each in the export format, Windows-1251, CR LF.
    QByteArray ExportBytes(const std::vector<int>& rows, const QLocale& locale) const;

private:
    struct TRef {
        uint32_t Series;
        uint32_t Index;
    };
    TRef RefOf(int row) const;
    const history::TReading& ReadingOf(const TRef& ref) const;

    std::shared_ptr<const history::TResult> data_;
    QStringList names_;
    int device_ = -1;
    std::vector<TRef> merged_; // the rows when all devices are shown
    QLocale locale_;
};
