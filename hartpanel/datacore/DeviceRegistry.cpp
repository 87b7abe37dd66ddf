/*
 * Keeps kind pointers without duplicates and finds one by a linear search over display names, so
 * the earliest registered wins among equal names.
 */
#include "DeviceRegistry.h"

#include <algorithm>

void TDeviceRegistry::RegisterDevice(const TDevice* deviceClass) {
    if (deviceClass && std::find(devices_.begin(), devices_.end(), deviceClass) == devices_.end())
        devices_.push_back(deviceClass);
}

const TDevice* TDeviceRegistry::FindDevice(const QString& name) const {
    for (const TDevice* d : devices_)
        if (d->GetName() == name) // exact: letter case and blanks count
            return d;
    return nullptr;
}
