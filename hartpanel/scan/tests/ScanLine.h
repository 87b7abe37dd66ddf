// The line the scan tests look at: the demo's ЛМ-310 (0A1B2C) on polling address 0 and ЛМ-320
// (0A1B2D) on 1, and another maker's transmitter (manufacturer 0x26, device type 0x06,
// identifier 123456) on polling address 5, in lmsim's fast mode.
#pragma once

#include "SimFixture.h"

#include <QByteArray>
#include <QString>

inline lmsim::SimConfig ScanLineConfig() {
    lmsim::SimConfig config;
    config.analysers = {"ЛМ-310:0A1B2C:0", "ЛМ-320:0A1B2D:1"};
    config.extraArgs = {"--foreign", "26:06:123456:5"};
    return config;
}

// Command 0 in a short frame to a polling address, as hartpanel sends it: six preambles,
// delimiter 02, the address with master and burst bits 0, command 0, byte count 0, and the
// check byte 02 XOR address.
inline QByteArray ShortIdentityRequest(int pollingAddress) {
    const char address = static_cast<char>(pollingAddress);
    return QByteArray(6, '\xFF') + QByteArray("\x02", 1) + address + QByteArray(2, '\0') +
           static_cast<char>(0x02 ^ pollingAddress);
}

inline QByteArray Bytes(const std::vector<uint8_t>& frame) {
    return QByteArray(reinterpret_cast<const char*>(frame.data()),
                      static_cast<qsizetype>(frame.size()));
}
