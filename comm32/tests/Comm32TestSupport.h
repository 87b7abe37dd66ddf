// Helpers of the serial component's tests: a pseudo-terminal whose master side plays the
// other end of the line, a recorder of the component's events, and event-loop waits.
#pragma once

#include "Comm32.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

namespace comm32test {

// The slave side is what the component opens (by path); the test reads and writes the master.
class PtyPeer {
public:
    PtyPeer();
    ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    const QString& SlavePath() const { return slavePath_; }
    int MasterFd() const { return master_; }
    void Write(const QByteArray& bytes);
    // Reads until count bytes came or timeoutMs passed without completing.
    QByteArray Read(int count, int timeoutMs);
    // Reads whatever arrives until quietMs pass without a byte.
    QByteArray Drain(int quietMs);
    // The line goes away under the component, as when a USB adapter is unplugged.
    void CloseMaster();

private:
    int master_ = -1;
    QString slavePath_;
};

struct Recorder {
    std::vector<QByteArray> chunks;
    int hangups = 0;
    // Every event ran on the thread that attached the recorder (the component's owner).
    bool onOwnerThread = true;

    void Attach(TComm32& comm);
    QByteArray All() const;
    int Bytes() const { return All().size(); }
};

// Runs the owner's event loop until done() holds or timeoutMs pass; returns done().
bool WaitFor(const std::function<bool()>& done, int timeoutMs);
// Runs the owner's event loop for ms milliseconds.
void RunFor(int ms);
// Runs the event loop while the bytes are written to the peer one every gapMs.
void WritePaced(PtyPeer& peer, const QByteArray& bytes, int gapMs);

// The message of the ECommsError OpenPort raises, or an empty text when it raises none.
QString OpenError(TComm32& comm);
// Opens the component on the peer at 1200 baud, 8 data bits.
void OpenOn(TComm32& comm, const PtyPeer& peer, int readInterval);

double ProcessCpuSeconds();

} // namespace comm32test
