/*
 * Forwards the engine port's calls to a TComm32 and passes its data and hang-up events on through
 * OnChunk and OnHangup.
 */
#include "Comm32EnginePort.h"

#include "HartLine.h"

TComm32EnginePort::TComm32EnginePort() {
    comm32::SetUpHartLine(comm_);
    // OnChunk is looked up at each event, so it may be set after construction; while it is empty,
    // received bytes are dropped.
    comm_.OnReceiveData = [this](TComm32*, const uint8_t* buffer, uint16_t length) {
        if (OnChunk)
            OnChunk({buffer, length});
    };
    comm_.OnRequestHangup = [this](TComm32*) {
        if (OnHangup)
            OnHangup();
    };
}

TComm32EnginePort::~TComm32EnginePort() {
    // The lambdas capture this, so they are detached before the port closes and the members go.
    comm_.OnReceiveData = nullptr;
    comm_.OnRequestHangup = nullptr;
    comm_.ClosePort();
}

void TComm32EnginePort::SetPortName(const QString& name) {
    comm_.SetCommPort(name);
}

QString TComm32EnginePort::PortName() const {
    return comm_.CommPort();
}

void TComm32EnginePort::SetLineControl(const comm32::TLineControl& control) {
    comm_.SetLineControl(control);
}

void TComm32EnginePort::Open() {
    comm_.OpenPort();
}

void TComm32EnginePort::Close() {
    comm_.ClosePort();
}

bool TComm32EnginePort::IsOpen() const {
    return comm_.IsOpen();
}

bool TComm32EnginePort::Send(std::span<const uint8_t> frame) {
    // The component takes blocks of up to 65535 bytes; a HART frame is far shorter.
    if (frame.size() > 0xFFFF)
        return false;
    // The check above keeps this cast exact; a size of 65536 would become 0.
    return comm_.SendData(frame.data(), static_cast<uint16_t>(frame.size()));
}
