/*
 * Supplies the overview table straight from the feed's rows, keeping only the fonts and a locale
 * of its own. The view asks for a cell role by role: the text comes from CellText, the colours
 * from Foreground and Background, and the row's device number and age flag from two roles of the
 * model's own. The feed's signals are passed on as a model reset or as a changed range of cells,
 * which makes the view ask again. The feed is held by reference, so it must outlive the model.
 */
#include "OverviewModel.h"

#include "AlarmTypes.h"
#include "OverviewFeed.h"

#include <QBrush>
#include <QColor>

using namespace overview;

TOverviewModel::TOverviewModel(const TOverviewFeed& feed, const QFont& font, QObject* parent)
    : QAbstractTableModel(parent), feed_(feed), font_(font), valueFont_(font) {
    valueFont_.setBold(true);
    // The page works out its row height with the same factor of 1.6, so change both together or
    // the figures are cut off. A 10-point font gives 16 points here.
    valueFont_.setPointSizeF(font.pointSizeF() * 1.6);
    connect(&feed_, &TOverviewFeed::RowsReset, this, [this] {
        beginResetModel();
        endResetModel();
    });
    connect(&feed_, &TOverviewFeed::RowChanged, this, [this](int row, int first, int last) {
        emit dataChanged(index(row, first), index(row, last));
    });
}

int TOverviewModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(feed_.Rows().size());
}

int TOverviewModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

namespace {

// The test is a range, so it depends on the order of the column constants: a column put between
// these two greys with the reading's age as well.
bool IsReadingColumn(int column) {
    return column >= kColValue && column <= kColState;
}

} // namespace

QVariant TOverviewModel::Foreground(const TOverviewRow& row, int column) const {
    if (IsReadingColumn(column)) {
        // Age is tested first, so an old reading is grey even when its status is not zero. Only a
        // fresh one shows the red state or the blue value.
        if (IsOld(row.Age))
            return QBrush(Qt::gray);
        if (column == kColState && row.Status != 0)
            return QBrush(Qt::red);
        return column == kColValue ? QBrush(Qt::blue) : QVariant();
    }
    if (column == kColLink && (row.Link == erTimeout || row.Link == erLinkError))
        return QBrush(Qt::red);
    // The text colour goes with the fill from Background: white on the reds of a critical alarm,
    // black on the yellows of the others.
    if (column == kColAlarm && row.HasAlarm)
        return QBrush(alarms::SeverityOf(row.AlarmKind) == alarms::TSeverity::Critical
                          ? QColor(Qt::white)
                          : QColor(Qt::black));
    return QVariant();
}

QVariant TOverviewModel::Background(const TOverviewRow& row, int column) const {
    if (column != kColAlarm || !row.HasAlarm)
        return QVariant();
    const bool critical = alarms::SeverityOf(row.AlarmKind) == alarms::TSeverity::Critical;
    // An acknowledged alarm keeps its colour, paler: it is still there.
    if (critical)
        return QBrush(row.AlarmAcknowledged ? QColor(0xe0, 0x70, 0x70) : QColor(0xd0, 0x10, 0x10));
    return QBrush(row.AlarmAcknowledged ? QColor(0xff, 0xf0, 0xa0) : QColor(0xff, 0xd0, 0x20));
}

QVariant TOverviewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    const TOverviewRow& row = feed_.Rows()[static_cast<size_t>(index.row())];
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return CellText(row, column, locale_, feed_.Now().date());
    case Qt::ToolTipRole:
        // Without a valid reading time the time column drops through to the empty answer at the
        // end of the case.
        if (column == kColTime && row.ReadingTime.isValid()) {
            const QString age = AgeText(row.Age);
            const QString time = locale_.toString(row.ReadingTime, QLocale::LongFormat);
            return age.isEmpty() ? time : time + QStringLiteral("\n") + age;
        }
        if (column == kColState || column == kColAlarm || column == kColComment)
            return CellText(row, column, locale_, feed_.Now().date());
        return QVariant();
    case Qt::ForegroundRole:
        return Foreground(row, column);
    case Qt::BackgroundRole:
        return Background(row, column);
    case Qt::FontRole:
        return column == kColValue ? valueFont_ : font_;
    case Qt::TextAlignmentRole:
        if (column == kColValue || column == kColTemperature || column == kColNumber)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case kDeviceRole:
        return row.Device;
    case kOldRole:
        return IsOld(row.Age);
    default:
        return QVariant();
    }
}

QVariant TOverviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return QVariant();
    if (role == Qt::DisplayRole)
        return ColumnCaption(section);
    if (role == Qt::FontRole)
        return font_;
    return QVariant();
}
