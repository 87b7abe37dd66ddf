// TStation: start-up (address book, publishing, the journal and today's archive brought back),
// the poll state and the records the operator changes. The archive and its roll-over are
// StationArchive.cpp.
#include "Station.h"

#include "AppObjects.h"
#include "ArchiveLine.h"
#include "DayReload.h"
#include "Errors.h"
#include "LineAlarms.h"
#include "Project.h"
#include "Publisher.h"
#include "RecordJournal.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTimer>

#include <exception>

namespace station {

QString JournalFileName(const QString& filesFolder) {
    return TRecordJournal::FileIn(filesFolder);
}

TStation::TStation(TAppObjects& app, const QString& filesFolder, const QString& unsavedFolder)
    : app_(app), filesFolder_(filesFolder), unsavedFolder_(unsavedFolder),
      roller_(std::make_unique<TArchiveRoller>()),
      written_(std::make_unique<archive::TWrittenRecords>()),
      alarms_(std::make_shared<alarms::TLineAlarms>(filesFolder, [this](int device) {
          // The book is asked at each call, so an entry added later is found; without a book or an
          // entry the serial number is empty.
          const TAddressItem* item =
              app_.AddressBook ? app_.AddressBook->FindItem(device) : nullptr;
          return item ? item->SerialNumber : QString();
      })) {
    // First among the record listeners: an event is in its file before the journal takes the
    // reading that raised it, and Restore evaluates again what the journal kept beyond the
    // files.
    // The model outlives the station: a record after its end reaches no alarms.
    if (TProject* project = Project())
        project->AddRecordListener(
            [weak = std::weak_ptr<alarms::TLineAlarms>(alarms_)](const TMeasItem& record) {
                if (const auto keeper = weak.lock())
                    keeper->Feed(record);
            });
    // publisher_ is tested when the event comes, not here: it is still null in the constructor,
    // and StartPublishing may set it later.
    alarms_->AddListener([this](const alarms::TAlarmEvent& event) {
        if (publisher_)
            publisher_->PublishAlarm(event, alarms_->ActiveOf(event.Device));
    });
}

TStation::~TStation() = default;

alarms::TAlarmKeeper& TStation::Alarms() {
    return *alarms_;
}

TProject* TStation::Project() const {
    return app_.Model;
}

// An empty result means that the book was read or that there was none to read; otherwise it is the
// message of the error that stopped the reading.
QString TStation::LoadAddressBook() {
    const QString bookFile = filesFolder_ + QStringLiteral("/devaddr.adr");
    if (!app_.AddressBook || !QFile::exists(bookFile))
        return {};
    try {
        app_.AddressBook->LoadFromFile(bookFile);
    } catch (const EHartError& e) {
        // The entries read before the damage stay; the station starts all the same.
        return e.Message();
    }
    return {};
}

// Call it before Restore, which connects the journal to the publisher only if there is one by
// then. Once created, the same object is returned by later calls; without a project or an address
// book the result is null.
mqtt::TPublisher* TStation::StartPublishing() {
    TProject* project = Project();
    if (!project || !app_.AddressBook)
        return nullptr;
    if (!publisher_)
        publisher_ = mqtt::TPublisher::Create(filesFolder_, *project, *app_.AddressBook);
    return publisher_.get();
}

// The steps depend on their order: the journal starts, the day file is reloaded, the journal is
// attached to the day, and alarms are replayed over the records now in the project. What goes
// wrong on the way is gathered as warnings; without a project or an address book the report stays
// empty.
TStation::TRestoreReport TStation::Restore() {
    TRestoreReport report;
    TProject* project = Project();
    if (!project || !app_.AddressBook)
        return report;
    // Read once, so that the reload, the journal and the alarms work on the same day even if
    // midnight passes meanwhile.
    const QDate today = roller_->Now().date();
    journal_ = std::make_unique<TRecordJournal>(JournalFileName(filesFolder_), *project,
                                                [](const TMeasItem& r) { return FieldsOf(r); });
    // The callbacks hold a plain pointer, so the publisher must stay alive for as long as the
    // journal may call them.
    if (mqtt::TPublisher* p = publisher_.get()) {
        TRecordJournal::TPublishing publishing;
        publishing.Reserve = [p](const TMeasItem& r) { return p->Reserve(r); };
        publishing.Post = [p](const TMeasItem& r, uint64_t seq) { p->Post(r, seq); };
        publishing.DurableBelow = [p] { return p->DurableBelow(); };
        publishing.WaitDurable = [p](uint64_t seq) { return p->WaitDurable(seq); };
        journal_->SetPublishing(std::move(publishing));
    }
    const TRecordJournal::TStartReport started =
        journal_->Start(filesFolder_, archiveline::Header());
    if (publisher_ && journal_->Active())
        publisher_->FedByJournal();
    // Follows the journal's start, which moves records left by an earlier run into the archive, so
    // the day file read here already has them. Those that could not be moved are counted in
    // started.Kept.
    const dayreload::TReport reloaded = dayreload::ReloadDay(
        *project, *app_.AddressBook, filesFolder_, today, *written_, QLocale());
    journal_->Attach(today);

    report.Restored = started.Found;
    journal_->SetSafetyListener([this](const QString& reason) {
        if (Events.ReadingsAtRisk)
            Events.ReadingsAtRisk(reason);
    });

    QStringList& warnings = report.Warnings;
    warnings += started.Errors;
    if (started.Kept > 0)
        warnings.append(QStringLiteral("Показания из журнала не записаны в архив (%1); они "
                                       "остаются в журнале %2.")
                            .arg(started.Kept)
                            .arg(journal_->Journal().FileName()));
    // The torn last line is reported apart from the damaged ones and adds one to their number:
    // Damaged 2 with TornEnd gives 3, TornEnd alone gives 1.
    if (started.TornEnd || started.Damaged > 0)
        warnings.append(QStringLiteral("Журнал %1: пропущено нечитаемых строк: %2.")
                            .arg(journal_->Journal().FileName())
                            .arg(started.Damaged + (started.TornEnd ? 1 : 0)));
    warnings += reloaded.Errors;
    if (reloaded.Unreadable > 0)
        warnings.append(QStringLiteral("В архиве за %1 пропущено нечитаемых строк: %2.")
                            .arg(today.toString(QStringLiteral("dd.MM.yyyy")))
                            .arg(reloaded.Unreadable));
    if (reloaded.UnknownUnit > 0)
        warnings.append(QStringLiteral("В архиве за %1 у показаний (%2) не записана единица "
                                       "измерения: в таблице она определена по записи числа, "
                                       "на графике значений эти показания не показаны.")
                            .arg(today.toString(QStringLiteral("dd.MM.yyyy")))
                            .arg(reloaded.UnknownUnit));

    warnings += alarms_->Load(today);
    for (int i = 0; i < project->StreamCount(); ++i) {
        const TMeasStream* stream = project->StreamByIndex(i);
        // Only today's records count for today's alarms: one taken at 23:59:59 yesterday is passed
        // over even if the stream holds it.
        std::vector<const TMeasItem*> records;
        for (int r = 0; r < stream->RecordCount(); ++r)
            if (stream->RecordByIndex(r)->Time.date() == today)
                records.push_back(stream->RecordByIndex(r));
        alarms_->Replay(stream->DeviceNumber, records);
    }
    // The retained active alarms start as the files left them (an empty list included).
    if (publisher_)
        for (int device : alarms_->Devices())
            publisher_->PublishActiveAlarms(device, alarms_->ActiveOf(device));
    return report;
}

void TStation::Start() {
    roller_->Done();
    // A repeated Start must not connect Tick a second time, so the timer is made once; starting it
    // again only begins its one-second interval anew.
    if (!tickTimer_) {
        tickTimer_ = new QTimer(this);
        tickTimer_->setObjectName(QStringLiteral("SaveTimer"));
        tickTimer_->setInterval(1000);
        connect(tickTimer_, &QTimer::timeout, this, [this] { Tick(); });
    }
    tickTimer_->start();
}

// ---------------------------------------------------------------------------------------------
// Poll state

std::map<int, session::TDeviceState> TStation::PollState() const {
    std::map<int, session::TDeviceState> devices;
    if (!app_.AddressBook || !app_.TaskList)
        return devices;
    for (int i = 0; i < app_.AddressBook->Count(); ++i) {
        const int number = app_.AddressBook->Items(i).DeviceNumber;
        // A device without a task is left out of the map, so a missing number means "no task", not
        // "polling off".
        if (const TTask* task = app_.TaskList->FindTask(number))
            devices[number] = {IntervalToMinutes(task->Interval()), task->Enabled()};
    }
    return devices;
}

// Prepares the tasks but polls nothing; the returned numbers are for Resume. With {5, true} the
// task gets its period, is enabled and is listed; with {5, false} it gets the period only. A task
// whose interval comes out as 0 is not enabled here, even if Polling is true.
std::vector<int> TStation::ApplyPollState(const std::map<int, session::TDeviceState>& devices) {
    std::vector<int> polling;
    // An entry deleted from the address book has no state any more.
    for (const auto& [number, device] : devices) {
        if (!app_.AddressBook || !app_.AddressBook->FindItem(number) || !app_.TaskList)
            continue;
        TTask* task = app_.TaskList->AddTask(number, 0);
        task->SetInterval(MinutesToInterval(device.PeriodMinutes));
        if (device.Polling && task->Interval() > 0) {
            task->SetEnabled(true);
            polling.push_back(number);
        }
    }
    return polling;
}

void TStation::Resume(const std::vector<int>& devices, const std::function<bool()>& goOn) {
    for (int number : devices) {
        // Whoever shows the station may end while a poll waits for its answer.
        if (goOn && !goOn())
            return;
        // Looked up afresh for each device, because the task may have been removed or disabled
        // while an earlier poll was waiting.
        TTask* task = app_.TaskList ? app_.TaskList->FindTask(number) : nullptr;
        if (!task || !task->Enabled())
            continue;
        try {
            // A failure is logged and the loop goes on, so one device that cannot be polled does
            // not keep the rest from their turn.
            task->Poll();
        } catch (const std::exception& e) { // a port that would not open, a bad entry
            qWarning("Poll of device %d: %s", number, e.what());
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Records the operator changes

void TStation::Comment(const TMeasItem& record, const QString& text) {
    // The text is set before the journal is told, since the journal is handed the record itself
    // and must find the new comment in it.
    const_cast<TMeasItem&>(record).Comment = text;
    if (journal_)
        journal_->Commented(record);
}

void TStation::RemoveRecords(TMeasStream& stream, const QList<const TMeasItem*>& records) {
    // The journal hears of the removal while the records are still in the stream and can be read.
    // For the same reason written_ drops each pointer before the stream lets the record go.
    if (journal_)
        journal_->Removing(records);
    for (const TMeasItem* record : records) {
        written_->Remove(record);
        stream.RemoveRecord(record);
        ++recordsRemoved_;
    }
}

void TStation::ClearStream(TMeasStream& stream) {
    if (journal_) {
        QList<const TMeasItem*> removing;
        for (int i = 0; i < stream.RecordCount(); ++i)
            removing.append(stream.RecordByIndex(i));
        journal_->Removing(removing);
    }
    // Must run before Clear: afterwards the stream can no longer name the records whose marks have
    // to leave written_.
    for (int i = 0; i < stream.RecordCount(); ++i)
        written_->Remove(stream.RecordByIndex(i));
    stream.Clear();
    // Goes up by one for the whole stream, even an empty one, while RemoveRecords adds one per
    // record: three records removed there add 3, cleared here 1. The value shows that something
    // was removed, not how much.
    ++recordsRemoved_;
}

bool TStation::IsArchived(const TMeasItem* record) const {
    return written_->Contains(record);
}

} // namespace station
