// Bringing the journal's records into a day file exactly once. A run killed after the archive
// took records but before the journal let go of them leaves those lines at the end of the day
// file and the records still in the journal; the replay recognises them there and appends only
// the rest. The day file is on the disk (fsync, and its folder for a new file) before the
// replay reports success, so the journal may then let go of the records.
#pragma once

#include "FileAppend.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <functional>

namespace journalreplay {

// The line of record `index` (0 is the oldest), with its CR LF, as the day file holds it.
using TLineOf = std::function<QByteArray(size_t index)>;

// How many of the `count` lines, from the first, the file already ends with: the largest m
// such that the file's last m lines are lines 0..m-1. 0 when the file is missing, empty or its
// last line lacks its end.
size_t LinesAlreadyThere(const QString& fileName, size_t count, const TLineOf& lineOf);

// Appends the lines the file does not end with already (below `header`, with its line end, in
// a new or empty file), a batch at a time; the file (and the folder entry of a new one) is on
// the disk when it returns true. False with *error set when the file refused a batch: the
// batches before it stay (the next replay recognises them).
// *skipped: the lines found there already.
// `beforeBatch`, when given, is called with the lines [from, to) of each batch before it is
// appended (the unit entries of those lines go first); its failure stops the append.
using TBeforeBatch = std::function<bool(size_t from, size_t to, QString* error)>;
bool AppendOnce(const QString& fileName, const QByteArray& header, size_t count,
                const TLineOf& lineOf, QString* error, size_t* skipped = nullptr,
                const fileappend::TWriteCall& write = {}, const TBeforeBatch& beforeBatch = {});

} // namespace journalreplay
