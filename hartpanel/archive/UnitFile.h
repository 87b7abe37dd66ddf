// The unit file beside a day file: what an archive line cannot carry. The line names no unit
// and rounds the value to the decimals of its decade, so that an ЛМ-320's "2,50" may be pNa or
// 2,5 г/л and "0,302" may be г/л, мг/л or мкг/л. For each archive line the program writes, it
// first appends an entry to "<day>_<month>_<year>.units" beside "<day>_<month>_<year>.csv":
//
//     <key>;<unit kind>;<value>;<temperature>;<current>;<status word>
//
// key: 16 hexadecimal digits, the FNV-1a 64-bit hash of the archive line's bytes as they are in
// the day file (Windows-1251, without the line end); unit kind: 0 pH, 1 mV, 2 pNa, 3 g/l,
// 255 a unit code the program does not know; numbers in full precision with a full stop; status
// word: 4 hexadecimal digits. ASCII, CR LF after each entry, no header. Entries are appended
// like the archive lines (fileappend::Append, all or nothing) and before them, so no line the
// program wrote lacks its entry; an entry whose line never reached the day file (its append
// failed) is passed over when reading.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <deque>
#include <optional>
#include <unordered_map>

namespace unitfile {

// <name>.units for the day file <name>.csv.
QString FileName(const QString& dayFileName);

// The key of an archive line's bytes (without its line end).
uint64_t LineKey(const QByteArray& lineBytes);

struct TEntry {
    uint64_t Key = 0;
    uint8_t UnitKind = 0;
    double Value = 0;
    double Temperature = 0;
    double Current = 0;
    uint16_t Status = 0;
    bool operator==(const TEntry&) const = default;
};

// An entry's text, without its line end.
QByteArray EntryLine(const TEntry& entry);
// The entry of a line (without its line end); none when it is not one.
std::optional<TEntry> ParseEntry(const QByteArray& line);

// The entries of a unit file matched to its day file's lines, read along them: the entry of a
// line is the next one with its key. Entries ahead of it with other keys are passed over (lines
// that never reached the day file); a line without an entry (written before the program kept
// unit files) leaves the entries for the lines after it. At most kWindow entries are held.
class TCursor {
public:
    static constexpr size_t kWindow = 65536;

    // A missing file has no entries.
    explicit TCursor(const QString& fileName);
    bool Exists() const { return file_.isOpen(); }
    std::optional<TEntry> Take(uint64_t key);

private:
    bool ReadOne();

    QFile file_;
    std::deque<TEntry> ahead_;
    std::unordered_map<uint64_t, int> keys_; // how many entries of each key are ahead
};

} // namespace unitfile
