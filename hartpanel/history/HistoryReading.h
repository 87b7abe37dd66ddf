// Readings of earlier days as the history view keeps them: compact (48 bytes each), so that a
// month of one-minute polling of fifteen analysers fits in about 31 MB. The state texts and
// comments, which repeat or are mostly empty, are kept once per series and referred to by index.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace history {

struct TReading {
    int64_t TimeMs = 0; // local time of the reading, milliseconds since the epoch
    double Value = 0;   // in the unit of UnitKind (g/l for a concentration)
    double Temperature = 0;
    double Current = 0;
    uint16_t Status = 0;      // status word as the model keeps it
    uint8_t UnitKind = 0;     // 0 pH, 1 mV, 2 pNa, 3 g/l, 0xFF unknown code
    bool UnitUnknown = false; // the unit is the reload rule's guess (no unit file entry)
    uint32_t StateText = 0;   // index into TSeries::Texts
    uint32_t Comment = 0;     // index into TSeries::Texts; 0 is the empty text
};

// The readings of one device over the loaded days, in time order.
struct TSeries {
    int DeviceNumber = 0;
    bool Lm320 = false;
    std::vector<TReading> Readings;
    QStringList Texts{QString()}; // state texts and comments; index 0 is empty
    // Two readings further apart than this are not joined by a line (0: no readings to tell).
    double GapSeconds = 0;

    QDateTime TimeOf(const TReading& r) const { return QDateTime::fromMSecsSinceEpoch(r.TimeMs); }
    const QString& TextAt(uint32_t index) const { return Texts.at(index); }
};

} // namespace history
