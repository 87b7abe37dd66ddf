// Feeds arbitrary bytes to the address-book loader as the contents of "devaddr.adr". A file
// that loads must save and load again to the same book.
#include "AddressManager.h"
#include "DeviceKinds.h"
#include "Errors.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TDeviceRegistry registry = [] {
        TDeviceRegistry r;
        RegisterAnalyserKinds(r);
        return r;
    }();
    TAddressManager book(registry);
    try {
        book.LoadFromBytes(
            QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    } catch (const EReadError&) {
        // Damaged: the entries read before the damage stay and must still save.
    }
    const QByteArray saved = book.SaveToBytes();
    TAddressManager again(registry);
    again.LoadFromBytes(saved); // must not fail: it is our own file
    if (again.Count() != book.Count() || again.SaveToBytes() != saved)
        std::abort();
    // Lookup by address finds the first entry in list order with that address (device
    // numbers from a file may be negative, so -1 is not a safe "none" here).
    for (int i = 0; i < book.Count(); ++i) {
        hart::LongAddress address{};
        if (!TAddressManager::TryLongAddress(book.Items(i).SerialNumber, address))
            continue;
        int first = 0;
        hart::LongAddress other{};
        while (!TAddressManager::TryLongAddress(book.Items(first).SerialNumber, other) ||
               other != address)
            ++first;
        if (book.FindNumberByAddress(address) != book.Items(first).DeviceNumber)
            std::abort();
    }
    return 0;
}
