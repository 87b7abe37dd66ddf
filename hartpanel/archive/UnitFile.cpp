/*
 * Writes a reading's details as a line of six fields, reads such lines back, and pairs them with
 * archive lines by a hash of the line's bytes. ParseEntry checks the field widths that EntryLine
 * pads to, so the two have to change together. TCursor goes through the file once, forwards: Take
 * pulls entries in through ReadOne, so keys have to be asked for in day file order.
 */
#include "UnitFile.h"

#include <QList>

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

namespace unitfile {

QString FileName(const QString& dayFileName) {
    QString name = dayFileName;
    if (name.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        name.chop(4);
    return name + QStringLiteral(".units");
}

uint64_t LineKey(const QByteArray& lineBytes) {
    uint64_t hash = 14695981039346656037ull;
    for (const char c : lineBytes) {
        // Without the cast a Windows-1251 letter such as 0xC4 would be sign-extended where char is
        // signed, giving another key.
        hash ^= static_cast<uint8_t>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

QByteArray EntryLine(const TEntry& e) {
    // 17 significant digits bring back exactly the same double.
    const auto number = [](double v) { return QByteArray::number(v, 'g', 17); };
    return QByteArray::number(e.Key, 16).rightJustified(16, '0') + ';' +
           QByteArray::number(e.UnitKind) + ';' + number(e.Value) + ';' + number(e.Temperature) +
           ';' + number(e.Current) + ';' +
           QByteArray::number(e.Status, 16).rightJustified(4, '0').toUpper();
}

namespace {

// The whole field as a number of T; false when it holds anything else. Without allocations:
// a day's unit file has an entry per reading, and the history view reads hundreds of them.
template <class T, class... Base> bool Whole(std::string_view field, T* out, Base... base) {
    const char* end = field.data() + field.size();
    const auto [stop, error] = std::from_chars(field.data(), end, *out, base...);
    return error == std::errc() && stop == end && !field.empty();
}

} // namespace

std::optional<TEntry> ParseEntry(const QByteArray& line) {
    std::string_view fields[6];
    std::string_view rest(line.constData(), size_t(line.size()));
    for (int i = 0; i < 6; ++i) {
        const size_t semicolon = rest.find(';');
        // Exactly five semicolons pass: fields 0 to 4 must end in one, the sixth must not.
        if ((semicolon == std::string_view::npos) != (i == 5))
            return std::nullopt;
        fields[i] = rest.substr(0, semicolon);
        rest = i == 5 ? std::string_view() : rest.substr(semicolon + 1);
    }
    if (fields[0].size() != 16 || fields[5].size() != 4)
        return std::nullopt;
    TEntry e;
    unsigned kind = 0;
    if (!Whole(fields[0], &e.Key, 16) || !Whole(fields[1], &kind, 10) ||
        !Whole(fields[2], &e.Value) || !Whole(fields[3], &e.Temperature) ||
        !Whole(fields[4], &e.Current) || !Whole(fields[5], &e.Status, 16))
        return std::nullopt;
    // from_chars accepts "inf" and "nan", so they are refused here; a kind of 256 would become 0
    // in the cast below.
    if (kind > 255 || !std::isfinite(e.Value) || !std::isfinite(e.Temperature) ||
        !std::isfinite(e.Current))
        return std::nullopt;
    e.UnitKind = static_cast<uint8_t>(kind);
    return e;
}

TCursor::TCursor(const QString& fileName) : file_(fileName) {
    if (!file_.open(QIODevice::ReadOnly))
        file_.setFileName(QString());
}

bool TCursor::ReadOne() {
    while (file_.isOpen() && !file_.atEnd()) {
        QByteArray line = file_.readLine(4096);
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        // A torn or foreign line is no entry; its line reads as one without a unit.
        if (const std::optional<TEntry> entry = ParseEntry(line)) {
            ahead_.push_back(*entry);
            ++keys_[entry->Key];
            return true;
        }
    }
    return false;
}

std::optional<TEntry> TCursor::Take(uint64_t key) {
    if (!file_.isOpen())
        return std::nullopt;
    // Reading stops once the key is ahead, or when the window is full.
    while (!keys_.contains(key) && ahead_.size() < kWindow && ReadOne()) {
    }
    if (!keys_.contains(key))
        return std::nullopt;
    for (;;) {
        const TEntry entry = ahead_.front();
        ahead_.pop_front();
        // Equal lines share a key, so the count goes from 2 to 1 and the second entry stays for
        // the next Take. At zero the key must go, since contains() looks only for its presence.
        if (--keys_[entry.Key] == 0)
            keys_.erase(entry.Key);
        if (entry.Key == key)
            return entry;
    }
}

} // namespace unitfile
