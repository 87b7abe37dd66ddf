// The address book: device number -> analyser serial number, kind and comment, and its file
// "devaddr.adr".
//
// File layout (numbers little-endian signed 32-bit, texts Windows-1251 without terminator):
// count, then per entry: device number, kind name length + bytes, serial number length +
// bytes, comment length + bytes. No header, version or check sum.
#pragma once

#include "HartFrame.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <vector>

class TDevice;
class TDeviceRegistry;

struct TAddressItem {
    int DeviceNumber = 0;
    // The registered kind named KindName, or null when none has that name.
    const TDevice* DeviceClass = nullptr;
    // The kind name as set or read; saved back unchanged also when no kind has that name.
    QString KindName;
    QString Comment;
    // Hexadecimal digits; the long address uses the low 24 bits of their value.
    QString SerialNumber;
};

class TAddressManager {
public:
    explicit TAddressManager(const TDeviceRegistry& registry);
    ~TAddressManager();

    int Count() const { return static_cast<int>(items_.size()); }
    const TAddressItem& Items(int index) const;
    const TAddressItem* FindItem(int deviceNumber) const;
    // Sets the entry of the device number (appended when there is none).
    const TAddressItem& SetItem(int deviceNumber, const QString& kindName,
                                const QString& serialNumber, const QString& comment);
    // Device number of the first entry (in list order) with that long address; -1 if none.
    // Entries whose serial number is not hexadecimal match nothing.
    int FindNumberByAddress(const hart::LongAddress& address) const;

    // 3E 01 and the low 24 bits of the serial number read as hexadecimal; EConvertError
    // when it is not a hexadecimal number.
    static hart::LongAddress GetLongAddress(const TAddressItem& item);
    static bool TryLongAddress(const QString& serialNumber, hart::LongAddress& address);

    // Replaces the book by the file's entries. EFOpenError when it cannot be read;
    // EReadError ("Stream read error") when it ends early or holds a length beyond its end:
    // the entries read before the damage stay.
    void LoadFromFile(const QString& fileName);
    void LoadFromBytes(const QByteArray& bytes);
    // Saves the whole book (fileio::SaveFile: a new file beside `fileName`, synced, renamed
    // over the old one), so a full disk or a kill never leaves a half-written or empty book.
    // EFCreateError with the reason in Russian on failure; the old file then stays.
    void SaveToFile(const QString& fileName) const;
    QByteArray SaveToBytes() const;

private:
    void Clear();

    const TDeviceRegistry& registry_;
    std::vector<std::unique_ptr<TAddressItem>> items_;
    // Device number -> its entry, so that finding and setting an entry (and so loading a file)
    // does not walk the list.
    QHash<int, TAddressItem*> byNumber_;
};
