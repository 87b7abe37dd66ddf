/*
 * Shows the keeper's active alarms and today's events, and passes acknowledgements back to it. The
 * window fills itself once when built, then a listener on the keeper remakes the active list and
 * adds a row for each event. Rows carry the device and alarm kind as data, and that pair, not the
 * item, identifies an alarm, since items are destroyed at every refill. The day the event list was
 * made for is remembered, so the first event after midnight remakes it.
 */
#include "AlarmListWindow.h"

#include "AddressManager.h"
#include "AlarmKeeper.h"
#include "FormIcons.h"
#include "LoginName.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Roles on column 0 that hold an alarm's key. The visible texts are for reading and are never
// parsed back.
constexpr int kDeviceRole = Qt::UserRole + 1;
constexpr int kKindRole = Qt::UserRole + 2;

QString TimeText(const QDateTime& time) {
    return QLocale().toString(time, QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

// Critical kinds are dark red; any other severity gets the amber.
QColor SeverityColour(alarms::TAlarmKind kind) {
    return alarms::SeverityOf(kind) == alarms::TSeverity::Critical ? QColor(0xc0, 0x00, 0x00)
                                                                   : QColor(0xa0, 0x60, 0x00);
}

QTreeWidget* List(QWidget* parent, const char* name, const QString& accessibleName,
                  const QStringList& captions) {
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setAccessibleName(accessibleName);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setHeaderLabels(captions);
    // Columns as wide as their texts: a device's name or an alarm's text cut to "…" says little.
    list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    list->header()->setStretchLastSection(true);
    return list;
}

} // namespace

// Without a loginName function the appfiles one is used. It is called at acknowledgement and not
// here, so the name is the one valid at that moment.
TAlarmListWindow::TAlarmListWindow(alarms::TAlarmKeeper& keeper, const TAddressManager& book,
                                   QWidget* parent, std::function<QString()> loginName)
    : QWidget(parent, Qt::Window), keeper_(keeper), book_(book),
      loginName_(loginName ? std::move(loginName) : [] { return appfiles::LoginName(); }) {
    setObjectName(QStringLiteral("fmAlarms"));
    setWindowTitle(QStringLiteral("Тревоги"));
    setWindowIcon(formicons::WindowIcon());
    resize(760, 520);

    auto* layout = new QVBoxLayout(this);
    auto* lbActive = new QLabel(QStringLiteral("&Активные тревоги:"), this);
    twActive =
        List(this, "twActive", QStringLiteral("Активные тревоги"),
             {QStringLiteral("Прибор"), QStringLiteral("Тревога"), QStringLiteral("Возникла"),
              QStringLiteral("Текст"), QStringLiteral("Состояние"), QStringLiteral("Квитирована")});
    twActive->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lbActive->setBuddy(twActive);
    btAcknowledge = new QPushButton(QStringLiteral("&Квитировать"), this);
    btAcknowledge->setObjectName(QStringLiteral("btAcknowledge"));
    btAcknowledge->setToolTip(
        QStringLiteral("Подтвердить, что выделенные тревоги замечены (записывается имя "
                       "пользователя)"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btAcknowledge);
    buttons->addStretch(1);

    auto* lbEvents = new QLabel(QStringLiteral("&События за сегодня:"), this);
    twEvents =
        List(this, "twEvents", QStringLiteral("События тревог за сегодня"),
             {QStringLiteral("Время"), QStringLiteral("Прибор"), QStringLiteral("Тревога"),
              QStringLiteral("Событие"), QStringLiteral("Текст"), QStringLiteral("Пользователь")});
    lbEvents->setBuddy(twEvents);
    lbFileError = new QLabel(this);
    lbFileError->setObjectName(QStringLiteral("lbFileError"));
    lbFileError->setWordWrap(true);
    QPalette red = lbFileError->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    lbFileError->setPalette(red);

    layout->addWidget(lbActive);
    layout->addWidget(twActive, 2);
    layout->addLayout(buttons);
    layout->addWidget(lbEvents);
    layout->addWidget(twEvents, 3);
    layout->addWidget(lbFileError);
    setTabOrder(twActive, btAcknowledge);
    setTabOrder(btAcknowledge, twEvents);

    connect(btAcknowledge, &QPushButton::clicked, this, [this] { Acknowledge(); });
    connect(twActive, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButton(); });
    // The keeper keeps its listeners for its lifetime: this one asks whether the window is.
    const QPointer<TAlarmListWindow> self(this);
    // The guarded pointer turns null when the window is destroyed, so an event coming later finds
    // nothing to update and returns. Capturing `this` would leave a dangling pointer in the
    // keeper.
    keeper_.AddListener([self](const alarms::TAlarmEvent& event) {
        if (!self)
            return;
        self->FillActive();
        self->AddEvent(event);
    });
    // Alarms and events from before the window was opened reach no listener here, so both lists
    // are read once now.
    FillActive();
    FillEvents();
}

// Gives "3: ЛМ-310 (comment)", without the brackets when the comment is empty, and just "3" for a
// device that is not in the book.
QString TAlarmListWindow::DeviceText(int device) const {
    const TAddressItem* entry = book_.FindItem(device);
    if (!entry)
        return QString::number(device);
    QString text = QStringLiteral("%1: %2").arg(device).arg(entry->KindName);
    if (!entry->Comment.isEmpty())
        text += QStringLiteral(" (%1)").arg(entry->Comment);
    return text;
}

void TAlarmListWindow::FillActive() {
    // A handful of rows: made again at each event, the selection kept by device and kind.
    QList<QPair<int, int>> selected;
    // Keys are saved rather than items, because clear() deletes the items.
    for (const QTreeWidgetItem* item : twActive->selectedItems())
        selected.append({item->data(0, kDeviceRole).toInt(), item->data(0, kKindRole).toInt()});
    twActive->clear();
    for (const alarms::TActiveAlarm& alarm : keeper_.ActiveAlarms()) {
        auto* item = new QTreeWidgetItem(
            {DeviceText(alarm.Device), alarms::KindName(alarm.Kind), TimeText(alarm.Since),
             alarm.Text, alarm.Active ? QStringLiteral("активна") : QStringLiteral("снята"),
             alarm.Acknowledged ? QStringLiteral("%1, %2").arg(alarm.AcknowledgedBy,
                                                               TimeText(alarm.AcknowledgedAt))
                                : QString()});
        item->setData(0, kDeviceRole, alarm.Device);
        item->setData(0, kKindRole, static_cast<int>(alarm.Kind));
        // Colour and weight tell two things apart: colour means the condition still holds, bold
        // means nobody has acknowledged it. A cleared alarm awaiting acknowledgement is bold in
        // the normal colour.
        if (alarm.Active)
            for (int column = 0; column < item->columnCount(); ++column)
                item->setForeground(column, SeverityColour(alarm.Kind));
        if (!alarm.Acknowledged) {
            QFont bold = item->font(0);
            bold.setBold(true);
            for (int column = 0; column < item->columnCount(); ++column)
                item->setFont(column, bold);
        }
        // The item must be in the tree before setSelected(), which has no effect on an item
        // without a view.
        twActive->addTopLevelItem(item);
        if (selected.contains({alarm.Device, static_cast<int>(alarm.Kind)}))
            item->setSelected(true);
    }
    const QString fileError = keeper_.FileError();
    // An empty error clears the label, so the message goes away at the first refill after the
    // keeper stops reporting one.
    lbFileError->setText(
        fileError.isEmpty() ? QString() : QStringLiteral("Файл тревог не записан: ") + fileError);
    // Needed even if the same rows are selected again, as one of them may have been acknowledged
    // meanwhile.
    UpdateButton();
}

void TAlarmListWindow::AddEvent(const alarms::TAlarmEvent& event) {
    if (QDate::currentDate() != eventsDay_) {
        FillEvents(); // a new day: yesterday's events leave the list
        // The refill already read the day's events from the keeper; going on would append this one
        // on top of them.
        return;
    }
    AppendEventRow(event);
}

void TAlarmListWindow::AppendEventRow(const alarms::TAlarmEvent& event) {
    auto* item = new QTreeWidgetItem(
        {TimeText(event.Time), DeviceText(event.Device), alarms::KindName(event.Kind),
         alarms::TransitionName(event.Transition), event.Text, event.User});
    // Only the raising of an alarm is coloured, so it stands out from the other transitions.
    if (event.Transition == alarms::TTransition::Raised)
        for (int column = 0; column < item->columnCount(); ++column)
            item->setForeground(column, SeverityColour(event.Kind));
    twEvents->addTopLevelItem(item);
    twEvents->scrollToItem(item);
}

void TAlarmListWindow::FillEvents() {
    twEvents->clear();
    // Taken before the events are read: if midnight falls in between, the stored day is the old
    // one and the next event refills the list again.
    eventsDay_ = QDate::currentDate();
    const std::vector<alarms::TAlarmEvent> events = keeper_.TodayEvents();
    for (const alarms::TAlarmEvent& event : events)
        AppendEventRow(event);
}

void TAlarmListWindow::UpdateButton() {
    bool any = false;
    // Column 5 holds who acknowledged and when, and is empty until then, so one selected row with
    // an empty cell is enough to enable the button. The test depends on the column order set in
    // FillActive().
    for (const QTreeWidgetItem* item : twActive->selectedItems())
        any = any || item->text(5).isEmpty();
    btAcknowledge->setEnabled(any);
}

void TAlarmListWindow::Acknowledge() {
    const QString user = loginName_();
    QList<QPair<int, int>> chosen;
    // The keys are copied out before the first keeper call: an acknowledgement can come back
    // through the listener into FillActive(), which deletes the items this loop reads.
    for (const QTreeWidgetItem* item : twActive->selectedItems())
        chosen.append({item->data(0, kDeviceRole).toInt(), item->data(0, kKindRole).toInt()});
    // Each acknowledgement is an event the listener shows; the list is read again after.
    for (const auto& [device, kind] : chosen)
        keeper_.Acknowledge(device, static_cast<alarms::TAlarmKind>(kind), user);
    FillActive();
}
