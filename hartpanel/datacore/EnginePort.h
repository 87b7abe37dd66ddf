// What the transaction engine needs of a serial line: open and close it under a name, hand it a
// frame, and hear of the chunks that arrive and of the line hanging up. The program's port is
// the serial component (Comm32EnginePort.h); the engine's tests put a scripted port in its place.
#pragma once

#include "CommsError.h"
#include "LineControl.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <span>

class IEnginePort {
public:
    virtual ~IEnginePort() = default;

    // The port the next Open opens: "COMn" or a device path.
    virtual void SetPortName(const QString& name) = 0;
    virtual QString PortName() const = 0;
    // The handling of RTS and DTR, in force from the next Open.
    virtual void SetLineControl(const comm32::TLineControl& control) = 0;

    // Opens the port or raises ECommsError with the operator's message, the port left closed.
    virtual void Open() = 0;
    // Closes the port; chunks and hang-ups of the closed line are not heard any more.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Queues the whole frame for the line; false when the port refuses it (closed, hung up).
    virtual bool Send(std::span<const uint8_t> frame) = 0;

    // Heard on the engine's thread, from its event loop: a chunk of received bytes (what
    // arrived before the line went quiet), and the line hanging up under an open port.
    std::function<void(std::span<const uint8_t> chunk)> OnChunk;
    std::function<void()> OnHangup;
};
