#include "LinkWatch.h"

#include "Comm32.h"
#include "DataCore.h"

#include <QFileInfo>

TLinkWatch::TLinkWatch(TDataManager& engine, QObject* parent)
    : QObject(parent), engine_(engine), last_(engine.LastExchange()) {
    ReadPort();
    connect(&engine_, &TDataManager::PortStateChanged, this, [this] {
        ReadPort();
        emit Changed();
    });
    connect(&engine_, &TDataManager::ExchangeEnded, this, [this](const TExchangeReport& report) {
        last_ = report;
        emit Changed();
    });
}

void TLinkWatch::ReadPort() {
    // The link is read here, on a change of the port, never per exchange.
    const int number = engine_.PortNumber();
    const QString path = TComm32::ResolvePortName(engine_.Port().PortName());
    const QFileInfo info(path);
    // A link that is away for a moment (the modem replugged) still names the device it had.
    if (info.exists() || info.isSymLink() || number != port_.Number || port_.Device.isEmpty())
        port_.Device = linkstate::PortDevice(path);
    port_.Number = number;
    port_.State = engine_.PortState();
    port_.Failure = engine_.PortFailure();
}
