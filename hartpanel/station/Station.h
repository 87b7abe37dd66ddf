// TStation: the work of one HART line that goes on whether anybody looks or not. It owns,
// for one line, the keeping of the readings: the daily archive with its roll-over at midnight,
// its retry and the file put aside at the end, the late records, the journal, the session's
// per-device poll state and the MQTT publisher. The link layer, the task list, the address
// book and the measurement model are the shared objects it is given (TAppObjects), created
// in their order by whoever runs the station: hartpanel's start-up or hartlogger.
//
// Window-free: Qt Core only. Everything runs on the thread that created the station (the
// program's main thread); the publisher's own thread is the publisher's business.
// Whoever shows the station (the main window, the service's log) learns what happens through
// TEvents; the station never asks anything and never waits for an answer.
#pragma once

#include "DailyArchive.h"
#include "SessionFile.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QTimer;
class TMeasItem;
class TMeasStream;
class TProject;
class TRecordJournal;
struct TAppObjects;
namespace mqtt {
class TPublisher;
}
namespace alarms {
class TAlarmKeeper;
class TLineAlarms;
} // namespace alarms

namespace station {

// The journal of a folder of files.
QString JournalFileName(const QString& filesFolder);

class TStation : public QObject {
public:
    // app: the shared objects (link layer, task list, address book, model), created before
    // the station and outliving it. filesFolder: devaddr.adr, Архив/, mqtt.ini, the journal
    // and the session file. unsavedFolder: where the readings go that the archive could not
    // take when the program ends ("Архив-несохранено").
    TStation(TAppObjects& app, const QString& filesFolder, const QString& unsavedFolder);
    ~TStation() override;

    TAppObjects& App() const { return app_; }
    TProject* Project() const;
    QString FilesFolder() const { return filesFolder_; }
    // The alarms of the line: fed by every record the model adds from Restore on, their files
    // retried by Tick.
    alarms::TAlarmKeeper& Alarms();

    // --- What the station tells whoever shows it ---
    struct TEvents {
        // A roll-over or a write at the end failed: the reason, once per failing run (the run
        // is retried every second without writing a line twice).
        std::function<void(const QString& reason)> ArchiveFailed;
        // The roll-over took every record into the archive and frees them now: whatever
        // shows them empties itself (the records are still there while it is told).
        std::function<void()> AllCleared;
        // Readings are held in memory only (reason), or again safe (empty reason).
        std::function<void(const QString& reason)> ReadingsAtRisk;
    };
    TEvents Events;

    // --- Start ---
    // Loads devaddr.adr of the files folder; the entries read before a damage stay. Empty, or
    // the reason the file could not be read whole.
    QString LoadAddressBook();
    // Publishing to MQTT when the files folder holds mqtt.ini; null when it is off. Before
    // Restore, so the journal feeds it.
    mqtt::TPublisher* StartPublishing();
    mqtt::TPublisher* Publisher() const { return publisher_.get(); }
    // The same publisher, for a holder that must let it go before the shared objects.
    std::shared_ptr<mqtt::TPublisher> SharedPublisher() const { return publisher_; }
    // The journal written into the archive, today's archive read back into the model, the
    // journal kept from now on. The warnings an operator is to read (in Russian), and the
    // count of readings brought back from the journal.
    struct TRestoreReport {
        QStringList Warnings;
        int Restored = 0;
    };
    // Then the alarms: their settings and today's files read back, today's records evaluated
    // again where the files end.
    TRestoreReport Restore();
    // Starts the one-second roll-over check (Tick).
    void Start();

    // --- Poll state (the session keeps it) ---
    // Period in minutes and whether it polls, for every device of the address book that has
    // a poll task.
    std::map<int, session::TDeviceState> PollState() const;
    // Applies periods and running polls; devices not in the address book are left out. The
    // devices whose poll now runs, to be polled at once by Resume.
    std::vector<int> ApplyPollState(const std::map<int, session::TDeviceState>& devices);
    // Polls each of these devices once, now, one after the other (a port that would not open
    // is logged, not thrown). `goOn` is asked before each: false stops.
    void Resume(const std::vector<int>& devices, const std::function<bool()>& goOn = {});

    // --- Records the operator changes ---
    // The record's comment becomes `text` (and the journal keeps it).
    void Comment(const TMeasItem& record, const QString& text);
    // Removes records of the stream (the journal and the archive's list forget them); they are
    // freed when it returns.
    void RemoveRecords(TMeasStream& stream, const QList<const TMeasItem*>& records);
    void ClearStream(TMeasStream& stream);
    // Counts removals of records; a dialog that ran the event loop compares it to know that no
    // record it holds was freed meanwhile.
    uint64_t RecordsRemoved() const { return recordsRemoved_; }
    // Whether the record has reached the archive files.
    bool IsArchived(const TMeasItem* record) const;

    // --- Archive ---
    // Writes every record list of the devices with an address-book entry into the archive
    // files of that date, each record at most once; false when a file could not be written
    // (ArchiveError says why).
    bool SaveArchive(const QDate& date);
    QString ArchiveError() const { return archiveError_; }
    // Every record in memory into the archive now, before something changes what is archived
    // (another address book): a roll-over that is due (or failed before) first, so yesterday's
    // records reach yesterday's files, then today's. False when the archive refused something
    // (ArchiveError says why); nothing is reported.
    bool ArchiveNow();
    // The one-second check: a roll-over that is due (or failed before) runs; alarm events a
    // file did not take are written again.
    void Tick();
    // The end of the program: a due roll-over first, then today's records. When `putAside`,
    // what the archive refuses is put aside in the unsaved folder and reported on standard
    // error; otherwise ArchiveFailed tells. False when the archive refused something.
    bool Finish(bool putAside);
    // After the event loop: the records that arrived after Finish (an exchange that was
    // waiting), written or put aside.
    void SaveLateRecords();
    bool Finished() const { return finished_; }
    archive::TWrittenRecords& WrittenRecords() { return *written_; }
    TArchiveRoller& ArchiveRoller() { return *roller_; }

private:
    bool RollOver();
    // The reason on standard error, as "<program>: архив не записан: <reason>".
    void ReportOnStandardError() const;
    std::vector<archive::TDeviceLines> ArchiveDevices(bool withLineTexts = false) const;
    void PutArchiveAside(const QDate& date);

    TAppObjects& app_;
    QString filesFolder_;
    QString unsavedFolder_;
    std::unique_ptr<TArchiveRoller> roller_;
    std::unique_ptr<archive::TWrittenRecords> written_;
    std::shared_ptr<mqtt::TPublisher> publisher_;
    std::unique_ptr<TRecordJournal> journal_;
    std::unique_ptr<alarms::TLineAlarms> alarms_;
    QTimer* tickTimer_ = nullptr;
    uint64_t recordsRemoved_ = 0;
    QDate pendingArchiveDate_;
    QString archiveError_;
    bool archiveErrorShown_ = false;
    bool archiving_ = false;
    bool finished_ = false;
};

} // namespace station
