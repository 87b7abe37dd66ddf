// Reading a day file of the archive back: its lines split into the eight fields the archive
// writes (date, time, pH, other value, temperature, current, state text, comment).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace archive {

inline constexpr int kLineFields = 8;

struct TDayLines {
    std::vector<QStringList> Lines; // each with kLineFields fields, in file order
    int Unreadable = 0;             // lines that are not archive lines, skipped
};

// The lines of a day file's bytes (Windows-1251, CR LF or LF) below its header. Lines written
// with quoted fields and lines written plainly both read: in a plain line a state text holding
// ";" spreads over further fields, which are joined again (the last field is the comment).
TDayLines ParseDayFile(const QByteArray& bytes);

// The file's lines; a missing file has none. False with *error set when it cannot be read.
bool ReadDayFile(const QString& fileName, TDayLines* lines, QString* error);

} // namespace archive
