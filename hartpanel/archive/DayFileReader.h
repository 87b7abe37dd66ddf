// Reading a day file of the archive back: its lines split into the eight fields the archive
// writes (date, time, pH, other value, temperature, current, state text, comment). The file is
// read line by line, so a long day costs the memory of one line.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace archive {

inline constexpr int kLineFields = 8;

// One line of a day file: its fields and its bytes as they are in the file (without the line
// end), the key of its unit entry.
using TLineTaker = std::function<void(const QStringList& fields, const QByteArray& bytes)>;

// The fields of one line's bytes (Windows-1251, without the line end); false when it is not an
// archive line. Lines written with quoted fields and lines written plainly both read: in a
// plain line a state text holding ";" spreads over further fields, which are joined again (the
// last field is the comment).
bool LineFields(const QByteArray& bytes, QStringList* fields);

// Reads the file line by line below its header, handing each archive line to `take`; returns
// the number of lines that are not archive lines (skipped). A missing file has no lines. False
// with *error set when it cannot be read.
bool ForEachDayLine(const QString& fileName, const TLineTaker& take, int* unreadable,
                    QString* error);

struct TDayLines {
    std::vector<QStringList> Lines; // each with kLineFields fields, in file order
    int Unreadable = 0;             // lines that are not archive lines, skipped
};

// The lines of a day file's bytes (CR LF or LF) below its header, all at once.
TDayLines ParseDayFile(const QByteArray& bytes);

// The file's lines, all at once; a missing file has none. False with *error set when it cannot
// be read.
bool ReadDayFile(const QString& fileName, TDayLines* lines, QString* error);

} // namespace archive
