/*
 * Builds the overview page: a hint, and below it a read-only table over a TOverviewModel made here
 * from the feed. Column widths are set once at the start and again after each model reset, and a
 * row that is opened goes out through OnOpenDevice. The model and the view are children of the
 * page and go with it.
 */
#include "OverviewPage.h"

#include "OverviewModel.h"
#include "OverviewRows.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

TOverviewPage::TOverviewPage(const overview::TOverviewFeed& feed, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("tsOverview"));
    // Read from across the room: larger than the window's 8 points.
    QFont large = font();
    // A font sized in pixels reports a point size of -1, so the floor of 8 also covers that case.
    // At 8 points the page gets 10, and the value column 16.
    large.setPointSizeF(std::max(large.pointSizeF(), 8.0) * 1.25);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* hint =
        new QLabel(QStringLiteral("Двойной щелчок или Enter по строке открывает прибор. Серым — "
                                  "устаревшие показания (старше двух периодов опроса или снятые до "
                                  "потери связи)."),
                   this);
    hint->setObjectName(QStringLiteral("lbOverviewHint"));
    hint->setWordWrap(true);
    layout->addWidget(hint);

    model_ = new TOverviewModel(feed, large, this);
    view_ = new QTableView(this);
    view_->setObjectName(QStringLiteral("tvOverview"));
    view_->setAccessibleName(QStringLiteral("Обзор приборов"));
    view_->setAccessibleDescription(hint->text());
    view_->setModel(model_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setWordWrap(false);
    view_->verticalHeader()->hide();
    view_->horizontalHeader()->setFont(large);
    view_->horizontalHeader()->setStretchLastSection(true);
    // Rows tall enough for the large figures. The columns are sized when the rows are made,
    // never at a reading: sizing to the contents at every change would measure every cell.
    QFont valueFont = large;
    valueFont.setBold(true);
    valueFont.setPointSizeF(large.pointSizeF() * 1.6);
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // With a fixed height the view need not ask each row for its size. The 8 extra pixels are room
    // around the figures.
    view_->verticalHeader()->setDefaultSectionSize(QFontMetrics(valueFont).height() + 8);
    view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    layout->addWidget(view_, 1);
    const auto sizeColumns = [this, large, valueFont] {
        // The contents of now, and room for the widest text a column usually gets later.
        view_->resizeColumnsToContents();
        const struct {
            int Column;
            const QFont& Font;
            const char* Sample;
        } samples[] = {
            {overview::kColValue, valueFont, "-1234,56"},
            {overview::kColTime, large, "14:03:27 (устарело)"},
            {overview::kColUnit, large, "мг/л"},
            {overview::kColPolling, large, "выкл., 15 мин"},
            {overview::kColLink, large, "ответ, 1234 мс"},
            {overview::kColState, large, "Нет ошибок"},
        };
        for (const auto& sample : samples) {
            const int width =
                QFontMetrics(sample.Font).horizontalAdvance(QString::fromUtf8(sample.Sample));
            // The sample only widens a column, so contents already wider keep their width. The 16
            // pixels leave room for the cell's margins.
            view_->setColumnWidth(sample.Column,
                                  std::max(view_->columnWidth(sample.Column), width + 16));
        }
    };
    // Connected after setModel, so at a reset the view's own handler has run before the columns
    // are measured.
    connect(model_, &QAbstractItemModel::modelReset, this, sizeColumns);
    sizeColumns();

    // OnOpenDevice is looked up at the moment of opening, so the owner may set it after the page
    // is built; until then opening a row does nothing.
    const auto open = [this](const QModelIndex& index) {
        if (index.isValid() && OnOpenDevice)
            OnOpenDevice(index.data(TOverviewModel::kDeviceRole).toInt());
    };
    // A double click activates on every style; Enter too.
    connect(view_, &QAbstractItemView::activated, this, open);
    connect(view_, &QAbstractItemView::doubleClicked, this, open);
}
