/*
 * Plays queued replies to the engine in place of a serial line. Send records the frame, takes the
 * front reply and posts Play to the event loop, so no answer arrives inside Send itself. Play then
 * passes the steps to the callbacks in order.
 */
#include "ScriptedPort.h"

#include <QTimer>

void TScriptedPort::FailOpens(int count, const QString& message) {
    failingOpens_ = count;
    openFailure_ = message;
}

void TScriptedPort::Open() {
    if (failingOpens_ > 0) {
        --failingOpens_;
        throw ECommsError(openFailure_);
    }
    open_ = true;
    lineGone_ = false;
    // Makes replies pending from an earlier opening stale, though the port is open again.
    ++line_;
    openings_ << name_;
}

void TScriptedPort::Close() {
    if (!open_)
        return;
    open_ = false;
    ++closings_;
}

bool TScriptedPort::Send(std::span<const uint8_t> frame) {
    if (!open_ || lineGone_)
        return false;
    sent_.emplace_back(reinterpret_cast<const char*>(frame.data()),
                       static_cast<qsizetype>(frame.size()));
    if (replies_.empty())
        return true;
    const TLineReply reply = replies_.front();
    replies_.pop_front();
    const uint64_t line = line_;
    QTimer::singleShot(0, &context_, [this, reply, line] { Play(reply, line); });
    return true;
}

void TScriptedPort::Play(const TLineReply& reply, uint64_t line) {
    // Checked before each step, since a callback may close or reopen the port midway.
    for (const TLineStep& step : reply) {
        // What a closed line had not delivered yet is gone with it.
        if (!open_ || line != line_)
            return;
        if (step.hangup) {
            lineGone_ = true;
            if (OnHangup)
                OnHangup();
        } else if (OnChunk) {
            OnChunk({reinterpret_cast<const uint8_t*>(step.chunk.constData()),
                     static_cast<std::size_t>(step.chunk.size())});
        }
    }
}
