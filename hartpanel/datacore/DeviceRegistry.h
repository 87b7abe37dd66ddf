// Analyser kinds and the registry that finds a kind by its display name.
//
// A kind is one static descriptor object per analyser kind, never created by anyone else; a
// reference to a kind is a `const TDevice*` to that object, so kinds compare by identity
// (`entry.DeviceClass == TDevice_LM_320::Class()`).
#pragma once

#include <QString>

#include <vector>

class TDevice {
public:
    TDevice(const TDevice&) = delete;
    TDevice& operator=(const TDevice&) = delete;

    // Display name: the text of the address dialog, the main window and the address book.
    virtual QString GetName() const = 0;
    // Text of bit `bit` (0..7) of the first additional-status byte; empty for other bits.
    virtual QString GetStatusText(int bit) const = 0;

protected:
    TDevice() = default;
    ~TDevice() = default;
};

// The kinds known to the program, in registration order. Kinds are not owned.
class TDeviceRegistry {
public:
    // Appends the kind unless it is already listed; a null kind is ignored.
    void RegisterDevice(const TDevice* deviceClass);
    // The first listed kind whose name equals `name` exactly (letter case included), or null.
    const TDevice* FindDevice(const QString& name) const;

    int Count() const { return static_cast<int>(devices_.size()); }
    const TDevice* Items(int index) const { return devices_.at(static_cast<std::size_t>(index)); }

private:
    std::vector<const TDevice*> devices_;
};
