/*
 * Keeps device entries in memory and turns them into the byte form of the book file and back. A
 * vector owns the entries in insertion order and a hash from device number points into it, so both
 * must change together. Loading passes the bytes through TBookReader into SetItem, which also
 * looks the kind up in the registry; kinds therefore have to be registered before a load, or
 * DeviceClass stays null. Saving walks the vector and writes the fields in the order the loader
 * reads them.
 */
#include "AddressManager.h"

#include "Cp1251.h"
#include "DeviceRegistry.h"
#include "Errors.h"
#include "FileSave.h"

#include <QFile>
#include <QtEndian>

#include <cstring>

namespace {

// Reads the file's fields and refuses anything beyond its end.
class TBookReader {
public:
    explicit TBookReader(const QByteArray& bytes) : bytes_(bytes) {}

    int32_t ReadInt() {
        if (Remaining() < 4)
            throw EReadError();
        const int32_t v = qFromLittleEndian<int32_t>(bytes_.constData() + pos_);
        pos_ += 4;
        return v;
    }

    // A length beyond the end of the file is damage, never an allocation of that size.
    QString ReadText() {
        const int32_t length = ReadInt();
        // Checking against the remaining bytes keeps pos_ within the array: with 10 bytes left, a
        // length of 10 passes and 11 throws.
        if (length < 0 || length > Remaining())
            throw EReadError();
        const QByteArray raw = bytes_.mid(pos_, length);
        pos_ += length;
        return cp1251::Decode(raw);
    }

private:
    qsizetype Remaining() const { return bytes_.size() - pos_; }

    // Held by reference, so the byte array must outlive the reader.
    const QByteArray& bytes_;
    qsizetype pos_ = 0;
};

void AppendInt(QByteArray& out, int32_t v) {
    char le[4];
    qToLittleEndian<int32_t>(v, le);
    out.append(le, 4);
}

void AppendText(QByteArray& out, const QString& text) {
    const QByteArray raw = cp1251::Encode(text);
    AppendInt(out, static_cast<int32_t>(raw.size()));
    out.append(raw);
}

int HexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

TAddressManager::TAddressManager(const TDeviceRegistry& registry) : registry_(registry) {}

TAddressManager::~TAddressManager() = default;

const TAddressItem& TAddressManager::Items(int index) const {
    // at() throws std::out_of_range on a bad index; a negative one becomes a huge unsigned value
    // and is caught the same way.
    return *items_.at(static_cast<std::size_t>(index));
}

const TAddressItem* TAddressManager::FindItem(int deviceNumber) const {
    return byNumber_.value(deviceNumber, nullptr);
}

void TAddressManager::Clear() {
    // The index goes first because its pointers refer to entries that items_ owns.
    byNumber_.clear();
    items_.clear();
}

const TAddressItem& TAddressManager::SetItem(int deviceNumber, const QString& kindName,
                                             const QString& serialNumber, const QString& comment) {
    // An unknown number gets a null pointer here, which marks the entry as still to be created; a
    // known one keeps its place in the list and has its fields overwritten. Entries are allocated
    // singly, so the pointers in the hash stay valid when the vector grows.
    TAddressItem*& item = byNumber_[deviceNumber];
    if (!item) {
        items_.push_back(std::make_unique<TAddressItem>());
        item = items_.back().get();
        item->DeviceNumber = deviceNumber;
    }
    item->KindName = kindName;
    item->DeviceClass = registry_.FindDevice(kindName);
    item->SerialNumber = serialNumber;
    item->Comment = comment;
    return *item;
}

bool TAddressManager::TryLongAddress(const QString& serialNumber, hart::LongAddress& address) {
    if (serialNumber.isEmpty())
        return false;
    // Only the low 24 bits count, so any number of digits is read without overflow.
    uint32_t v = 0;
    for (const QChar c : serialNumber) {
        const int d = HexDigit(c);
        if (d < 0)
            return false;
        // Masking in each round drops the oldest digit: for "1A2B3C4D", v is 1A2B3C after six
        // digits, then A2B3C4, then 2B3C4D.
        v = ((v << 4) | static_cast<uint32_t>(d)) & 0xFFFFFFu;
    }
    address = hart::AnalyserLongAddress(v);
    return true;
}

hart::LongAddress TAddressManager::GetLongAddress(const TAddressItem& item) {
    hart::LongAddress address{};
    if (!TryLongAddress(item.SerialNumber, address))
        throw EConvertError(
            QStringLiteral("\"%1\" не является шестнадцатеричным числом").arg(item.SerialNumber));
    return address;
}

int TAddressManager::FindNumberByAddress(const hart::LongAddress& address) const {
    for (const auto& item : items_) {
        hart::LongAddress a{};
        // Serial numbers that differ only above the low 24 bits, such as "1000005" and "5", give
        // the same address; the earlier entry wins.
        if (TryLongAddress(item->SerialNumber, a) && a == address)
            return item->DeviceNumber;
    }
    return -1;
}

void TAddressManager::LoadFromBytes(const QByteArray& bytes) {
    Clear();
    TBookReader in(bytes);
    const int32_t count = in.ReadInt();
    // The count is not trusted for anything but the number of rounds: a damaged one ends in
    // EReadError when the bytes run out.
    for (int32_t i = 0; i < count; ++i) {
        const int32_t number = in.ReadInt();
        const QString kind = in.ReadText();
        const QString serial = in.ReadText();
        const QString comment = in.ReadText();
        // A device number that occurs twice in the file ends up as one entry with the later
        // values.
        SetItem(number, kind, serial, comment);
    }
}

void TAddressManager::LoadFromFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        Clear();
        throw EFOpenError(fileName, file.errorString());
    }
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got before a failure, so only error() tells that the bytes are
    // incomplete.
    if (file.error() != QFileDevice::NoError) {
        Clear();
        throw EReadError();
    }
    LoadFromBytes(bytes);
}

QByteArray TAddressManager::SaveToBytes() const {
    QByteArray out;
    AppendInt(out, static_cast<int32_t>(items_.size()));
    for (const auto& item : items_) {
        AppendInt(out, item->DeviceNumber);
        AppendText(out, item->DeviceClass ? item->DeviceClass->GetName() : item->KindName);
        AppendText(out, item->SerialNumber);
        AppendText(out, item->Comment);
    }
    return out;
}

void TAddressManager::SaveToFile(const QString& fileName) const {
    const QByteArray bytes = SaveToBytes();
    // A new file beside the book, renamed over it only when completely written and synced.
    QString reason;
    if (!fileio::SaveFile(fileName, bytes, &reason))
        throw EFCreateError(fileName, reason);
}
