// The "Обзор" page of the main window: every device of the address book in one table with
// large figures; a double click (or Enter) on a row opens that device as the current one.
#pragma once

#include <QWidget>

#include <functional>

class QTableView;
class TOverviewModel;
namespace overview {
class TOverviewFeed;
}

class TOverviewPage : public QWidget {
    Q_OBJECT
public:
    TOverviewPage(const overview::TOverviewFeed& feed, QWidget* parent = nullptr);

    QTableView* View() const { return view_; }
    TOverviewModel* Model() const { return model_; }
    // Called with the device number of the row the operator opens.
    std::function<void(int device)> OnOpenDevice;

private:
    QTableView* view_ = nullptr;
    TOverviewModel* model_ = nullptr;
};
