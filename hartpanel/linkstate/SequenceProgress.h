// Progress and cancel of the request sequences an operator starts (the pages' reads and
// writes, the address dialog's check): which request of how many is on the line and its
// attempt, and the operator's wish to stop.
//
// A sequence lives in a TRun for its duration. Cancel ends the innermost running sequence
// after the exchange on the line: its requests send no further attempt, and the sequence
// sends no further request; a request of it still waiting for the line gives up at once.
// Requests of others (periodic polls) are not touched. From the cancel to the end the text
// says that the sequence is being ended and, with the engine known, what it waits for.
#pragma once

#include "DataCore.h"

#include <QObject>
#include <QString>

#include <vector>

class TSequenceProgress : public QObject {
    Q_OBJECT
public:
    class TRun {
    public:
        TRun(TSequenceProgress& progress, int requests);
        ~TRun();
        TRun(const TRun&) = delete;
        TRun& operator=(const TRun&) = delete;

        // Request `index` (1-based) of the sequence goes out next.
        void StartRequest(int index);
        // Hand it to the engine's request: it reports the attempts and carries the cancel.
        TRequestControl* Control() { return &control_; }
        bool Cancelled() const { return control_.Cancelled; }

    private:
        friend class TSequenceProgress;
        TSequenceProgress& progress_;
        TRequestControl control_;
        int requests_ = 0;
        int request_ = 0;
        int attempt_ = 0;
        int attempts_ = 0;
    };

    explicit TSequenceProgress(QObject* parent = nullptr) : QObject(parent) {}

    // The engine the sequences' requests run on: a cancel wakes a request waiting for the
    // line, and the text follows the exchanges on the line. Null (the default) leaves both.
    void SetEngine(TDataManager* engine);

    bool Running() const { return !runs_.empty(); }
    // "Запрос 3 из 10, попытка 2 из 4" of the innermost sequence; once it is cancelled,
    // "Прерывается…" with what it waits for; empty when none runs.
    QString Text() const;

public slots:
    // Ends the innermost running sequence after the exchange on the line; nothing when none
    // runs.
    void Cancel();

signals:
    // A sequence began or ended, a request or an attempt started, or a cancel was asked.
    void Changed();

private:
    std::vector<TRun*> runs_;
    TDataManager* engine_ = nullptr;
    QMetaObject::Connection started_;
    QMetaObject::Connection ended_;
};
