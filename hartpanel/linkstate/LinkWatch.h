// Follows the engine's port and exchanges and keeps the status bar's texts of them: the port
// with its state, and the last exchange. It does work only when the engine reports something
// (no timer), so it costs nothing between polls.
#pragma once

#include "LinkTexts.h"

#include <QObject>
#include <QString>

class TDataManager;

class TLinkWatch : public QObject {
    Q_OBJECT
public:
    // Takes the engine's current state at once (the port opens before any window exists).
    explicit TLinkWatch(TDataManager& engine, QObject* parent = nullptr);

    const linkstate::TPortView& Port() const { return port_; }
    // "COM1 → /dev/ttyUSB0: открыт"
    QString PortText() const { return linkstate::PortText(port_); }
    // The whole message of the failure that closed or lost the port (for a tool tip).
    QString PortFailure() const { return port_.Failure; }
    // "Прибор 3: ответ, 412 мс"; empty before the first exchange.
    QString ExchangeText() const { return linkstate::ExchangeText(last_); }
    const TExchangeReport& LastExchange() const { return last_; }

signals:
    void Changed();

private:
    void ReadPort();

    TDataManager& engine_;
    linkstate::TPortView port_;
    TExchangeReport last_;
};
