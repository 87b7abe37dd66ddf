// The engine's port on the serial component, set up for a HART line (comm32::SetUpHartLine).
#pragma once

#include "Comm32.h"
#include "EnginePort.h"

class TComm32EnginePort final : public IEnginePort {
public:
    TComm32EnginePort();
    ~TComm32EnginePort() override;

    void SetPortName(const QString& name) override;
    QString PortName() const override;
    void SetLineControl(const comm32::TLineControl& control) override;
    void Open() override;
    void Close() override;
    bool IsOpen() const override;
    bool Send(std::span<const uint8_t> frame) override;

    // The component itself, for whoever tunes it beyond the HART settings (a shorter read
    // interval in tests against the simulator).
    TComm32& Comm() { return comm_; }

private:
    TComm32 comm_;
};
