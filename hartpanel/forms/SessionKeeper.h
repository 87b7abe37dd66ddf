// The main window's side of a restart: at start it has the window's station bring back the
// journal's readings and today's archive, and brings back the last session (window, device,
// page, view; the poll periods and running polls through the station); while it runs it keeps
// the session file up to date.
#pragma once

#include "SessionFile.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

class QTimer;
class TfmMain;

class TSessionKeeper : public QObject {
public:
    // Before the window is shown: the station restores (the journal is written into the
    // archive, today's archive is read back; with the station's publisher started, the journal
    // feeds it), and the saved session is applied; devices whose poll ran are polling again.
    explicit TSessionKeeper(TfmMain& window);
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
    void Apply(const session::TSession& saved);

    TfmMain& window_;
    QString sessionFile_;
    QStringList warnings_;
    std::vector<int> resumed_; // devices to poll at once
    int page_ = 0;
    int restored_ = 0; // readings the journal brought back at start
    QTimer* saveTimer_ = nullptr;
    QString lastSaveError_;
};
