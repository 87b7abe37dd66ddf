// What the exchange thread needs of a serial port. The program uses TComm32 through
// TComm32Port; tests put a scripted port in its place.
#pragma once

#include "LineControl.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class THartPort {
public:
    virtual ~THartPort() = default;
    virtual void SetPortName(const QString& name) = 0;
    // Raises an error with a message when the port cannot be opened.
    virtual void Open() = 0;
    virtual void Close() = 0;
    // Queues the frame for writing; false when the port refuses it.
    virtual bool Send(const QByteArray& frame) = 0;

    // Called on the thread that created the port, from its event loop.
    std::function<void(const QByteArray&)> OnData;
    std::function<void()> OnHangup;
};

// Creates the port on the exchange thread, so that its events arrive there.
using TPortFactory = std::function<std::unique_ptr<THartPort>()>;

// The serial component set up for a HART line (comm32::SetUpHartLine: 1200 bit/s, 8 data bits,
// odd parity, one stop bit, 150 ms read interval), with the given handling of RTS and DTR.
std::unique_ptr<THartPort> CreateComm32Port(const comm32::TLineControl& lineControl = {});
