/*
 * Adapts the serial component TComm32 to the THartPort interface. Calls go straight down to the
 * component, while received blocks and hang-up requests come back up through OnData and OnHangup.
 */
#include "Comm32.h"
#include "HartLine.h"
#include "HartPort.h"

namespace {

class TComm32Port : public THartPort {
public:
    explicit TComm32Port(const comm32::TLineControl& lineControl) {
        comm32::SetUpHartLine(comm_);
        comm_.SetLineControl(lineControl);
        // OnData is tested for each block, so it may be assigned after construction; a block that
        // comes before that is dropped.
        comm_.OnReceiveData = [this](TComm32*, const uint8_t* bytes, uint16_t count) {
            if (OnData)
                OnData(QByteArray(reinterpret_cast<const char*>(bytes), count));
        };
        comm_.OnRequestHangup = [this](TComm32*) {
            if (OnHangup)
                OnHangup();
        };
    }
    void SetPortName(const QString& name) override { comm_.SetCommPort(name); }
    void Open() override { comm_.OpenPort(); }
    void Close() override { comm_.ClosePort(); }
    bool Send(const QByteArray& frame) override {
        // The component's count has 16 bits: a size of 65536 would be cast to 0.
        if (frame.size() > 0xFFFF)
            return false;
        return comm_.SendData(reinterpret_cast<const uint8_t*>(frame.constData()),
                              static_cast<uint16_t>(frame.size()));
    }

private:
    TComm32 comm_;
};

} // namespace

std::unique_ptr<THartPort> CreateComm32Port(const comm32::TLineControl& lineControl) {
    return std::make_unique<TComm32Port>(lineControl);
}
