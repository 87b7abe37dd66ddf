#include "SessionKeeper.h"

#include "AppObjects.h"
#include "DayReload.h"
#include "LM_310.h"
#include "LinkStatusBar.h"
#include "MainForm.h"
#include "MeasRows.h"
#include "Publisher.h"
#include "RecordJournal.h"
#include "UserDialogs.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <exception>

QString JournalFileName(const QString& filesFolder) {
    return QDir(filesFolder).filePath(QStringLiteral("hartpanel-journal.txt"));
}

TSessionKeeper::TSessionKeeper(TfmMain& window, TAppObjects& app, mqtt::TPublisher* publisher)
    : window_(window), app_(app), publisher_(publisher),
      sessionFile_(session::FileName(window.ProgramFolder())) {
    RestoreJournalAndArchive();
    QString warning;
    if (const auto saved = session::Load(sessionFile_, &warning))
        Apply(*saved);
    else
        window_.FillTable(); // the readings brought back, in the table and the chart
    if (!warning.isEmpty())
        warnings_.append(warning);
    for (const QString& w : warnings_)
        qWarning("%s", qUtf8Printable(w));

    // Changes are saved a second after the last one, so a kill or a power cut loses little.
    saveTimer_ = new QTimer(this);
    saveTimer_->setSingleShot(true);
    saveTimer_->setInterval(1000);
    connect(saveTimer_, &QTimer::timeout, this, [this] { Save(); });
    const auto later = [this] { saveTimer_->start(); };
    connect(window_.cbNum, &QComboBox::currentIndexChanged, this, later);
    connect(window_.pcMode, &QTabWidget::currentChanged, this, later);
    connect(window_.tsView, &QTabBar::currentChanged, this, later);
    connect(window_.edPeriod, &QLineEdit::textChanged, this, later);
    for (QAction* action : {window_.actStart, window_.actStop, window_.actSetAddr})
        connect(action, &QAction::triggered, this, later);
    window_.installEventFilter(this);
}

TSessionKeeper::~TSessionKeeper() {
    Save();
    window_.RecordEvents = {};
}

void TSessionKeeper::RestoreJournalAndArchive() {
    TProject* project = window_.Project();
    if (!project || !app_.AddressBook)
        return;
    const QString folder = window_.ProgramFolder();
    const QDate today = window_.ArchiveRoller().Now().date();
    journal_ = std::make_unique<TRecordJournal>(JournalFileName(folder), *project,
                                                [](const TMeasItem& r) { return FieldsOf(r); });
    if (mqtt::TPublisher* p = publisher_) {
        TRecordJournal::TPublishing publishing;
        publishing.Reserve = [p](const TMeasItem& r) { return p->Reserve(r); };
        publishing.Post = [p](const TMeasItem& r, uint64_t seq) { p->Post(r, seq); };
        publishing.DurableBelow = [p] { return p->DurableBelow(); };
        publishing.WaitDurable = [p](uint64_t seq) { return p->WaitDurable(seq); };
        journal_->SetPublishing(std::move(publishing));
    }
    const TRecordJournal::TStartReport started = journal_->Start(folder, measrows::CsvHeader());
    if (publisher_ && journal_->Active())
        publisher_->FedByJournal();
    const dayreload::TReport reloaded = dayreload::ReloadDay(
        *project, *app_.AddressBook, folder, today, window_.WrittenRecords(), QLocale());
    journal_->Attach(today);

    restored_ = started.Found;
    // The status bar tells the operator while readings are held in memory only.
    journal_->SetSafetyListener([this](const QString& reason) {
        if (TLinkStatusBar* bar = window_.LinkBar())
            bar->ShowReadingsAtRisk(reason);
    });

    warnings_ += started.Errors;
    if (started.Kept > 0)
        warnings_.append(QStringLiteral("Показания из журнала не записаны в архив (%1); они "
                                        "остаются в журнале %2.")
                             .arg(started.Kept)
                             .arg(journal_->Journal().FileName()));
    if (started.TornEnd || started.Damaged > 0)
        warnings_.append(QStringLiteral("Журнал %1: пропущено нечитаемых строк: %2.")
                             .arg(journal_->Journal().FileName())
                             .arg(started.Damaged + (started.TornEnd ? 1 : 0)));
    warnings_ += reloaded.Errors;
    if (reloaded.Unreadable > 0)
        warnings_.append(QStringLiteral("В архиве за %1 пропущено нечитаемых строк: %2.")
                             .arg(today.toString(QStringLiteral("dd.MM.yyyy")))
                             .arg(reloaded.Unreadable));
    if (reloaded.UnknownUnit > 0)
        warnings_.append(QStringLiteral("В архиве за %1 у показаний (%2) не записана единица "
                                        "измерения: в таблице она определена по записи числа, "
                                        "на графике значений эти показания не показаны.")
                             .arg(today.toString(QStringLiteral("dd.MM.yyyy")))
                             .arg(reloaded.UnknownUnit));

    TRecordJournal* j = journal_.get();
    window_.RecordEvents.Commented = [j](const TMeasItem& r) { j->Commented(r); };
    window_.RecordEvents.Removing = [j](const QList<const TMeasItem*>& r) { j->Removing(r); };
    window_.RecordEvents.Archived = [j](const std::vector<const void*>& r, const QDate& date) {
        j->Archived(r, date);
    };
    window_.RecordEvents.AllCleared = [j] { j->AllCleared(); };
}

void TSessionKeeper::Apply(const session::TSession& saved) {
    if (!saved.Geometry.isEmpty())
        window_.PlaceOnScreen(saved.Geometry);
    if (saved.Maximized)
        window_.setWindowState(window_.windowState() | Qt::WindowMaximized);

    // An entry deleted from the address book has no state any more.
    for (const auto& [number, device] : saved.Devices) {
        if (!app_.AddressBook || !app_.AddressBook->FindItem(number) || !app_.TaskList)
            continue;
        TTask* task = app_.TaskList->AddTask(number, 0);
        task->SetInterval(MinutesToInterval(device.PeriodMinutes));
        if (device.Polling && task->Interval() > 0) {
            task->SetEnabled(true);
            resumed_.push_back(number);
        }
    }
    if (window_.cbNum->currentIndex() != saved.Device)
        window_.cbNum->setCurrentIndex(saved.Device);
    else
        window_.cbNumChange(); // the periods just set
    window_.tsView->setCurrentIndex(saved.View);
    page_ = saved.Page;
}

void TSessionKeeper::Resume() {
    const QPointer<TfmMain> window(&window_);
    for (int number : std::exchange(resumed_, {})) {
        // The operator may close the window while a poll waits for its answer.
        if (!window || !window->isVisible())
            return;
        TTask* task = app_.TaskList ? app_.TaskList->FindTask(number) : nullptr;
        if (!task || !task->Enabled())
            continue;
        try {
            task->Poll();
        } catch (const std::exception& e) { // a port that would not open, a bad entry
            qWarning("Poll of device %d: %s", number, e.what());
        }
    }
    if (!window || !window->isVisible())
        return;
    if (page_ != 0 && window_.CurrentEntry())
        window_.pcMode->setCurrentIndex(page_);
    if (restored_ > 0 && window_.LinkBar())
        window_.LinkBar()->ShowNote(
            QStringLiteral("Из журнала возвращено показаний: %1").arg(restored_));
    if (!warnings_.isEmpty())
        UserDialogs().Warning(QStringLiteral("ЛМ-3 HART"), warnings_.join(QLatin1Char('\n')));
}

session::TSession TSessionKeeper::Capture() const {
    session::TSession s;
    s.Maximized = window_.isMaximized();
    s.Geometry = window_.GeometryToSave();
    s.Device = std::max(window_.cbNum->currentIndex(), 0);
    s.Page = std::max(window_.pcMode->currentIndex(), 0);
    s.View = std::max(window_.tsView->currentIndex(), 0);
    if (app_.AddressBook && app_.TaskList)
        for (int i = 0; i < app_.AddressBook->Count(); ++i) {
            const int number = app_.AddressBook->Items(i).DeviceNumber;
            if (const TTask* task = app_.TaskList->FindTask(number))
                s.Devices[number] = {IntervalToMinutes(task->Interval()), task->Enabled()};
        }
    return s;
}

void TSessionKeeper::Save() {
    saveTimer_->stop();
    QString error;
    if (session::Save(sessionFile_, Capture(), &error)) {
        lastSaveError_.clear();
    } else if (error != lastSaveError_) {
        lastSaveError_ = error;
        qWarning("%s", qUtf8Printable(error));
    }
}

bool TSessionKeeper::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                                event->type() == QEvent::WindowStateChange))
        saveTimer_->start();
    return QObject::eventFilter(watched, event);
}
