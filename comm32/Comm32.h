// TComm32: the serial port component shared by hartpanel and hartprobe.
//
// Opens a serial device with the owner's speed and data bits, odd parity and one stop bit, in
// raw mode, and runs a reader thread (chunks ended by ReadInterval ms of silence or 2048 bytes)
// and a writer thread (queued blocks written in order, each completely). Chunks and hang-up
// requests are posted to the thread that created the component and delivered there by its Qt
// event loop through OnReceiveData and OnRequestHangup. RTS and DTR are left alone unless a
// line control says otherwise (keying RTS for each block, for RS-232 HART modems).
#pragma once

#include "CommsError.h"
#include "LineControl.h"
#include "Termios.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace comm32 {
// The message of a port that could not be opened: `first` (the component's error text) as the
// first line; then the device (a link with what it points to), ": " and the reason (`reason`
// when given, else the description of the system error `err`); for a lack of permission
// (EACCES, EPERM) a third line that tells the operator how to get access; for a busy port
// (EBUSY, EWOULDBLOCK) a third line that names the holder when its lock file tells it
// (PortOwner.h).
QString OpenFailureText(const QString& first, const QString& path, int err,
                        const QString& reason = QString());
} // namespace comm32

class TComm32 : public QObject {
    Q_OBJECT
public:
    using TReceiveDataEvent =
        std::function<void(TComm32* sender, const uint8_t* buffer, uint16_t bufferLength)>;
    using TNotifyEvent = std::function<void(TComm32* sender)>;

    explicit TComm32(QObject* parent = nullptr);
    ~TComm32() override;

    // Raises ECommsError (its message: the error text, then a line with the device and the
    // reason, see comm32::OpenFailureText); returns false when the stop signal cannot be
    // created. The open port's lock file (PortOwner.h) is made here, and removed by ClosePort;
    // a live process's lock file refuses the port as busy.
    bool OpenPort();
    void ClosePort();
    // Queues a copy of the block for the writer thread; false when the port is not open, its
    // writer has ended or the line is gone (hung up: the reader has ended on it, or the device
    // reports it). True means queued, not written.
    bool SendData(const uint8_t* buffer, uint16_t count);
    bool IsOpen() const;

    QString CommPort() const { return commPort_; }
    void SetCommPort(const QString& name) { commPort_ = name; }
    uint32_t BaudRate() const { return baudRate_; }
    void SetBaudRate(uint32_t v) { baudRate_ = v; }
    uint32_t Bits() const { return bits_; }
    void SetBits(uint32_t v) { bits_ = v; }
    uint32_t StopBits() const { return stopBits_; }
    void SetStopBits(uint32_t v) { stopBits_ = v; }
    int32_t ReadInterval() const { return readInterval_; }
    void SetReadInterval(int32_t ms) { readInterval_ = ms; }
    // RTS and DTR handling (LineControl.h); the default drives neither.
    const comm32::TLineControl& LineControl() const { return lineControl_; }
    void SetLineControl(const comm32::TLineControl& control) { lineControl_ = control; }
    // The modem-control calls (tests record them); null: the system's.
    void SetModemControl(std::shared_ptr<comm32::IModemControl> modem) {
        modem_ = std::move(modem);
    }
    QString CommsLogFileName() const { return logFileName_; }
    // Sets this component's log name and the one shared by every component of the process.
    void SetCommsLogFileName(const QString& name);

    TReceiveDataEvent OnReceiveData;
    TNotifyEvent OnRequestHangup;

    // The device path a port name resolves to: an absolute path as it is; "COMn" to a file or
    // link named COMn in the link folder, else /dev/ttyS<n-1>; anything else as it is. A COMn
    // link that existed at an earlier call in this process stays the answer while it is
    // missing, so that opening fails (and succeeds again once it is back) instead of taking
    // another device.
    static QString ResolvePortName(const QString& name);
    // The folder where "COMn" links are looked up, for every component of the process; empty
    // (the default) means the running program's folder. Set once at start-up.
    static void SetLinkFolder(const QString& folder);
    static QString LinkFolder();

private:
    void ReleaseLock();

    class Impl;
    std::unique_ptr<Impl> d_;
    QString commPort_ = QStringLiteral("COM2");
    uint32_t baudRate_ = 0;
    uint32_t bits_ = 0;
    uint32_t stopBits_ = 0;
    int32_t readInterval_ = 25;
    comm32::TLineControl lineControl_;
    std::shared_ptr<comm32::IModemControl> modem_;
    QString logFileName_;
};
