// The date and number format of a day file. Archive lines are written in the format of a
// locale (date in its short format, time in its long one, its decimal separator), and a day
// file keeps the format of its first line: a later run under another locale appends in that
// format too, so one file never mixes formats. New files take the running locale's format.
// Reading accepts every format the program has written: those of the locales below, each
// line in its own.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace archive {

// The locales a day file may have been written in: `running` first, then Russian, the C
// locale (LANG=C), and a few others whose formats differ from those.
std::vector<QLocale> WrittenLocales(const QLocale& running);

// Strict numbers of the locale: its decimal separator only, no group separator.
std::optional<double> NumberIn(const QString& text, const QLocale& locale);

// Whether an archive line's fields (at least the first six) are in the locale's format: the
// date and the time read in it and every number field holds a number in it.
bool LineIsIn(const QStringList& fields, const QLocale& locale);

// The format new lines of the day file take: that of its first line with values (or, when it
// has none, of its first line), `running` when it has no line yet, its first lines fit no
// known format or it cannot be read.
QLocale DayFileLocale(const QString& fileName, const QLocale& running);

} // namespace archive
