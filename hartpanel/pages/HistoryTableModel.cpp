/*
 * Presents archive readings as table rows without copying them: either one series directly, or all
 * of them merged by time through a list of references. SetData takes a shared result and ends by
 * showing all series; SetDevice switches between the two forms and rebuilds the references. Cells
 * and export both find their reading through RefOf, so an exported row number means the row now
 * shown.
 */
#include "HistoryTableModel.h"

#include "Cp1251.h"
#include "Formatting.h"
#include "MeasRows.h"

#include <queue>

THistoryTableModel::THistoryTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void THistoryTableModel::SetData(std::shared_ptr<const history::TResult> data, QStringList names) {
    beginResetModel();
    data_ = std::move(data);
    names_ = std::move(names);
    // Neither a series nor the -1 for all, so the call below cannot return early; otherwise new
    // data arriving while all series are shown would keep the references made for the old.
    device_ = -2; // SetDevice builds the rows
    endResetModel();
    SetDevice(-1);
}

void THistoryTableModel::SetDevice(int series) {
    if (series == device_)
        return;
    beginResetModel();
    device_ = series;
    merged_.clear();
    // A single series needs no references, so the memory of a large merge is offered back.
    merged_.shrink_to_fit();
    if (data_ && series < 0) {
        // A merge of the series, each already in time order; a tie keeps the series' order.
        size_t total = 0;
        for (const history::TSeries& s : data_->Series)
            total += s.Readings.size();
        merged_.reserve(total);
        using TItem = std::pair<int64_t, TRef>;
        // The queue keeps its greatest item on top, so the comparison is turned round to bring up
        // the earliest. Series 0 with times 100 and 200 and series 1 with 100 and 150 come out as
        // 0, 1, 1, 0.
        const auto later = [](const TItem& a, const TItem& b) {
            return a.first != b.first ? a.first > b.first : a.second.Series > b.second.Series;
        };
        // Holds at most one reading of each series, its next one, so the queue stays small however
        // long the archive is.
        std::priority_queue<TItem, std::vector<TItem>, decltype(later)> heads(later);
        for (uint32_t s = 0; s < data_->Series.size(); ++s)
            if (!data_->Series[s].Readings.empty())
                heads.push({data_->Series[s].Readings[0].TimeMs, {s, 0}});
        while (!heads.empty()) {
            // Copied, because pop destroys the item it came from.
            const TRef ref = heads.top().second;
            heads.pop();
            merged_.push_back(ref);
            const auto& readings = data_->Series[ref.Series].Readings;
            if (ref.Index + 1 < readings.size())
                heads.push({readings[ref.Index + 1].TimeMs, {ref.Series, ref.Index + 1}});
        }
    }
    endResetModel();
}

int THistoryTableModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !data_)
        return 0;
    if (device_ < 0)
        return int(merged_.size());
    // A series number beyond the data gives an empty table, not an error.
    if (size_t(device_) >= data_->Series.size())
        return 0;
    return int(data_->Series[size_t(device_)].Readings.size());
}

int THistoryTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// Does not check the row: it must be from 0 to below rowCount().
THistoryTableModel::TRef THistoryTableModel::RefOf(int row) const {
    if (device_ < 0)
        return merged_[size_t(row)];
    return {uint32_t(device_), uint32_t(row)};
}

// The reference leads into the shared result, so it must not be kept across SetData.
const history::TReading& THistoryTableModel::ReadingOf(const TRef& ref) const {
    return data_->Series[ref.Series].Readings[ref.Index];
}

// Copies the numbers whatever the status says; data() is what blanks them in the cells of an
// unsuccessful reading.
TRecordFields THistoryTableModel::Fields(int row) const {
    const TRef ref = RefOf(row);
    const history::TSeries& series = data_->Series[ref.Series];
    const history::TReading& r = series.Readings[ref.Index];
    TRecordFields f;
    f.Time = series.TimeOf(r);
    f.Value = r.Value;
    f.UnitKind = r.UnitKind;
    f.Temperature = r.Temperature;
    f.Current = r.Current;
    f.Status = r.Status;
    f.StateText = series.TextAt(r.StateText);
    f.Comment = series.TextAt(r.Comment);
    return f;
}

QVariant THistoryTableModel::data(const QModelIndex& index, int role) const {
    // rowCount() is 0 without data, so past this line data_ is set.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TRef ref = RefOf(index.row());
    const history::TReading& r = ReadingOf(ref);
    if (role == Qt::TextAlignmentRole) {
        const bool number =
            index.column() == Value || index.column() == Temperature || index.column() == Current;
        return QVariant::fromValue(
            Qt::Alignment((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    }
    if (role == Qt::ToolTipRole && index.column() == Unit && r.UnitUnknown)
        return QStringLiteral("Единица не записана в архиве: взята по виду числа в строке");
    if (role != Qt::DisplayRole)
        return {};
    const history::TSeries& series = data_->Series[ref.Series];
    const bool values = IsSuccess(r.Status);
    switch (index.column()) {
    case Time: {
        const QDateTime time = series.TimeOf(r);
        return measrows::DateText(time, locale_) + QLatin1Char(' ') +
               measrows::TimeText(time, locale_);
    }
    case Device:
        return names_.value(int(ref.Series));
    case Value:
        return values ? FormatValue(r.UnitKind, r.Value, locale_) : QString();
    case Unit:
        if (!values)
            return QString();
        return UnitText(r.UnitKind, r.Value) + (r.UnitUnknown ? QStringLiteral(" (?)") : QString());
    case Temperature:
        return values ? FormatValue(4, r.Temperature, locale_) : QString();
    case Current:
        return values ? FormatValue(5, r.Current, locale_) : QString();
    case State:
        return series.TextAt(r.StateText);
    case Comment:
        return series.TextAt(r.Comment);
    default:
        return {};
    }
}

QVariant THistoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    // Must stand in the order of the column numbers, as the section is used as the index.
    static const QStringList captions{QStringLiteral("Время"),     QStringLiteral("Прибор"),
                                      QStringLiteral("Значение"),  QStringLiteral("Единица"),
                                      QStringLiteral("T, °C"),     QStringLiteral("Выход, мА"),
                                      QStringLiteral("Состояние"), QStringLiteral("Примечание")};
    return captions.value(section);
}

// An empty list of rows means the whole table as now shown, not an empty file. The rows given must
// exist and are written in the order given.
QByteArray THistoryTableModel::ExportBytes(const std::vector<int>& rows,
                                           const QLocale& locale) const {
    QByteArray bytes = cp1251::Encode(measrows::CsvHeader()) + "\r\n";
    const auto add = [&](int row) {
        bytes += cp1251::Encode(measrows::ExportLine(Fields(row), locale)) + "\r\n";
    };
    if (rows.empty()) {
        const int count = rowCount();
        // Widened before multiplying, so a large count does not overflow int. 64 bytes a row is
        // only an estimate; longer lines make the array grow.
        bytes.reserve(qsizetype(count) * 64);
        for (int row = 0; row < count; ++row)
            add(row);
    } else {
        for (const int row : rows)
            add(row);
    }
    return bytes;
}
