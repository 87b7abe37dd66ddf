// A port for the engine's tests that plays a script instead of a line. Each frame the engine
// sends takes the next reply of the script; the reply's steps (chunks, a hang-up) reach the
// engine one after another in one later turn of its event loop, so pieces of one answer
// arrive before the engine can send again. A frame without a reply meets silence. Openings
// can be made to fail.
#pragma once

#include "EnginePort.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <vector>

// One thing the line does: a chunk of bytes arrives, or the line hangs up.
struct TLineStep {
    bool hangup = false;
    QByteArray chunk;
};

inline TLineStep Chunk(const QByteArray& bytes) {
    return TLineStep{false, bytes};
}
inline TLineStep Hangup() {
    return TLineStep{true, {}};
}

// The line's reply to one frame; empty: silence.
using TLineReply = std::vector<TLineStep>;

class TScriptedPort final : public IEnginePort {
public:
    // Replies to the frames to come, in the order they are sent.
    void QueueReply(const TLineReply& reply) { replies_.push_back(reply); }
    // The next `count` openings raise ECommsError with that message.
    void FailOpens(int count, const QString& message);

    // Every frame handed over, in order (refused ones are not).
    const std::vector<QByteArray>& Sent() const { return sent_; }
    // The port name of every successful opening, in order.
    const QStringList& Openings() const { return openings_; }
    int Closings() const { return closings_; }
    comm32::TLineControl LineControl() const { return lineControl_; }

    void SetPortName(const QString& name) override { name_ = name; }
    QString PortName() const override { return name_; }
    void SetLineControl(const comm32::TLineControl& control) override { lineControl_ = control; }
    void Open() override;
    void Close() override;
    bool IsOpen() const override { return open_; }
    // Refused while closed and after a hang-up until the next opening, as the serial component
    // refuses a line that is gone.
    bool Send(std::span<const uint8_t> frame) override;

private:
    void Play(const TLineReply& reply, uint64_t line);

    QObject context_; // pending replies go with the port
    std::deque<TLineReply> replies_;
    std::vector<QByteArray> sent_;
    QStringList openings_;
    int closings_ = 0;
    int failingOpens_ = 0;
    QString openFailure_;
    QString name_;
    comm32::TLineControl lineControl_;
    bool open_ = false;
    bool lineGone_ = false;
    uint64_t line_ = 0; // counts openings: a reply belongs to the line it was sent on
};
