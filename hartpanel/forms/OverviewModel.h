// The table of the "Обзор" page: the overview's rows (hartpanel/overview) as the view asks for
// them. It holds no copy: every cell is made from the feed's row when it is painted, and the
// feed's signals say which cells to repaint.
#pragma once

#include <QAbstractTableModel>
#include <QFont>
#include <QLocale>

namespace overview {
class TOverviewFeed;
struct TOverviewRow;
} // namespace overview

class TOverviewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The device number of a row.
    static constexpr int kDeviceRole = Qt::UserRole + 1;
    // Whether the row's reading is old (bool).
    static constexpr int kOldRole = Qt::UserRole + 2;

    // `font`: the page's font; the value column gets it larger and bold.
    TOverviewModel(const overview::TOverviewFeed& feed, const QFont& font,
                   QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QVariant Foreground(const overview::TOverviewRow& row, int column) const;
    QVariant Background(const overview::TOverviewRow& row, int column) const;

    const overview::TOverviewFeed& feed_;
    QFont font_;
    QFont valueFont_;
    QLocale locale_;
};
