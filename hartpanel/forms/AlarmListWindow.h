// "Тревоги": the alarms of the line in a window of its own that never blocks anything: the
// active ones (raised and not cleared, or cleared and not acknowledged) with "Квитировать", and
// today's events. It follows the keeper's events; nothing is asked between them.
#pragma once

#include <QDate>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;
class TAddressManager;
namespace alarms {
class TAlarmKeeper;
struct TAlarmEvent;
} // namespace alarms

class TAlarmListWindow : public QWidget {
    Q_OBJECT
public:
    // The keeper and the book outlive the window (the main window owns both); `loginName` is
    // who acknowledges (appfiles::LoginName unless a test sets another).
    TAlarmListWindow(alarms::TAlarmKeeper& keeper, const TAddressManager& book,
                     QWidget* parent = nullptr, std::function<QString()> loginName = {});

    QTreeWidget* twActive = nullptr;
    QTreeWidget* twEvents = nullptr;
    QPushButton* btAcknowledge = nullptr;
    QLabel* lbFileError = nullptr;

    // Acknowledges the selected active alarms as the login name.
    void Acknowledge();

private:
    void FillActive();
    // A new event; on a new day the list is made again from the keeper.
    void AddEvent(const alarms::TAlarmEvent& event);
    void AppendEventRow(const alarms::TAlarmEvent& event);
    void FillEvents();
    void UpdateButton();
    QString DeviceText(int device) const;

    alarms::TAlarmKeeper& keeper_;
    const TAddressManager& book_;
    std::function<QString()> loginName_;
    QDate eventsDay_;
};
