#include "OverviewPage.h"

#include "OverviewModel.h"
#include "OverviewRows.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

TOverviewPage::TOverviewPage(const overview::TOverviewFeed& feed, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("tsOverview"));
    // Read from across the room: larger than the window's 8 points.
    QFont large = font();
    large.setPointSizeF(std::max(large.pointSizeF(), 8.0) * 1.4);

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
    // Rows tall enough for the large figures; columns sized to their contents as they change.
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    view_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    view_->horizontalHeader()->setSectionResizeMode(overview::kColAlarm, QHeaderView::Stretch);
    layout->addWidget(view_, 1);

    const auto open = [this](const QModelIndex& index) {
        if (index.isValid() && OnOpenDevice)
            OnOpenDevice(index.data(TOverviewModel::kDeviceRole).toInt());
    };
    // A double click activates on every style; Enter too.
    connect(view_, &QAbstractItemView::activated, this, open);
    connect(view_, &QAbstractItemView::doubleClicked, this, open);
}
