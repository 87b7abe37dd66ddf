// The main window's side of a restart: at start it brings back the journal's readings, today's
// archive and the last session (window, device, page, poll periods, running polls); while it
// runs it keeps the session file and the journal up to date.
#pragma once

#include "SessionFile.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QTimer;
class TRecordJournal;
class TfmMain;
struct TAppObjects;
namespace mqtt {
class TPublisher;
}

class TSessionKeeper : public QObject {
public:
    // Before the window is shown: the journal is written into the archive, today's archive is
    // read back, and the saved session is applied; devices whose poll ran are polling again.
    // With a publisher, the journal feeds it: each record's MQTT seq is journalled before the
    // outbox takes the record, and the start publishes what the outbox never took.
    TSessionKeeper(TfmMain& window, TAppObjects& app, mqtt::TPublisher* publisher = nullptr);
    // Saves the session.
    ~TSessionKeeper() override;

    // Once the window is shown: polls each device whose poll ran, at once and one after the
    // other, then opens the saved page and shows what went wrong at start, if anything.
    void Resume();
    // The window's session now.
    session::TSession Capture() const;
    void Save();
    // What went wrong at start (a damaged session file, unreadable archive lines, a journal
    // line cut off); empty when nothing.
    const QStringList& Warnings() const { return warnings_; }
    QString SessionFile() const { return sessionFile_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RestoreJournalAndArchive();
    void Apply(const session::TSession& saved);

    TfmMain& window_;
    TAppObjects& app_;
    mqtt::TPublisher* publisher_ = nullptr;
    QString sessionFile_;
    std::unique_ptr<TRecordJournal> journal_;
    QStringList warnings_;
    std::vector<int> resumed_; // devices to poll at once
    int page_ = 0;
    int restored_ = 0; // readings the journal brought back at start
    QTimer* saveTimer_ = nullptr;
    QString lastSaveError_;
};

// The journal's file in the program's files folder.
QString JournalFileName(const QString& filesFolder);
