/*
 * Keeps the running sequences as a stack of pointers to objects their callers own; each enters in
 * its constructor and leaves in its destructor, so the progress object must outlive them. Text and
 * cancel look at the last entry only.
 */
#include "SequenceProgress.h"

#include "LinkTexts.h"

#include <algorithm>

TSequenceProgress::TRun::TRun(TSequenceProgress& progress, int requests)
    : progress_(progress), requests_(requests) {
    control_.OnAttempt = [this](int attempt, int attempts) {
        attempt_ = attempt;
        attempts_ = attempts;
        emit progress_.Changed();
    };
    progress_.runs_.push_back(this);
    emit progress_.Changed();
}

TSequenceProgress::TRun::~TRun() {
    auto& runs = progress_.runs_;
    // Removal goes by pointer, not from the end, so runs may end in any order.
    runs.erase(std::remove(runs.begin(), runs.end(), this), runs.end());
    emit progress_.Changed();
}

void TSequenceProgress::TRun::StartRequest(int index) {
    request_ = index;
    // Clears the previous request's attempt, so the text omits it until the next report.
    attempt_ = 0;
    attempts_ = 0;
    emit progress_.Changed();
}

void TSequenceProgress::SetEngine(TDataManager* engine) {
    // Old connections go first; otherwise a replaced engine would keep triggering updates.
    disconnect(started_);
    disconnect(ended_);
    engine_ = engine;
    if (!engine_)
        return;
    // What a cancelled sequence waits for changes with the exchanges on the line.
    const auto follow = [this] {
        if (!runs_.empty() && runs_.back()->control_.Cancelled)
            emit Changed();
    };
    started_ = connect(engine_, &TDataManager::ExchangeStarted, this, follow);
    ended_ = connect(engine_, &TDataManager::ExchangeEnded, this, follow);
}

QString TSequenceProgress::Text() const {
    if (runs_.empty())
        return QString();
    const TRun& run = *runs_.back();
    if (run.control_.Cancelled) {
        linkstate::TCancelWait wait;
        if (engine_ && !engine_->Idle()) {
            // The control's address tells whether the exchange on the line belongs to this run.
            if (engine_->IsOnLine(&run.control_)) {
                wait.OwnAttempt = true;
                wait.TimeLimitMs = engine_->Options().AnswerTimeLimit;
            } else {
                wait.OtherRequest = true;
                wait.Device = engine_->ExchangeDevice();
            }
        }
        return linkstate::CancellingText(wait);
    }
    if (run.request_ <= 0)
        return QString();
    return linkstate::ProgressText(run.request_, run.requests_, run.attempt_, run.attempts_);
}

void TSequenceProgress::Cancel() {
    if (runs_.empty() || runs_.back()->control_.Cancelled)
        return;
    // Without an engine there is no waiting request to wake, so setting the flag is enough.
    if (engine_)
        engine_->CancelRequest(runs_.back()->control_);
    else
        runs_.back()->control_.Cancelled = true;
    emit Changed();
}
