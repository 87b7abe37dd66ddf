// The two analyser kinds: ЛМ-310 (pH) and ЛМ-320 (pNa, also pH).
#pragma once

#include "DeviceRegistry.h"

class TDevice_LM_310 final : public TDevice {
public:
    // The one descriptor of the kind.
    static const TDevice* Class();

    QString GetName() const override;
    QString GetStatusText(int bit) const override;

private:
    TDevice_LM_310() = default;
};

class TDevice_LM_320 final : public TDevice {
public:
    static const TDevice* Class();

    QString GetName() const override;
    QString GetStatusText(int bit) const override;

private:
    TDevice_LM_320() = default;
};

// Registers the kinds in the program's order: ЛМ-310, then ЛМ-320.
void RegisterAnalyserKinds(TDeviceRegistry& registry);
