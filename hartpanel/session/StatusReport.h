// The state of a line's readings told from its files alone, while the program that keeps them
// (the logging service, or hartpanel) goes on: for each device of the address book, its last
// reading today and how many of today's polls failed.
//
// Today's records are those of each device's day file in the archive and those of the journal
// that the archive has not taken yet (records whose lines a killed run left in the day file
// already are counted once). Nothing is written and no lock is taken: the journal is read as it
// stands, a line still being written at its end is passed over.
#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>

namespace statusreport {

// The journal of a files folder.
QString JournalFileName(const QString& filesFolder);

// One line per device of the address book (devaddr.adr of `filesFolder`), in the book's order:
//     "Прибор 3, ЛМ-320, «Котёл 2»: 2,51 pNa в 10:15:02; неудачных опросов за сегодня: 4"
//     "Прибор 4, ЛМ-310: нет показаний за сегодня; неудачных опросов за сегодня: 0"
// The kind or the comment is left out when the book has none. The reading is the newest record
// of `today` whose response code is 0, its value as the table shows it (a concentration in
// мкг/л) with the unit, and its time of day; a failed poll is a record whose response code is
// not 0. Numbers and times are in the locale's format. Files that could not be read (the book,
// a day file, the journal) add a line each after the devices, in Russian; a folder without an
// address book gives that line alone.
QStringList StatusLines(const QString& filesFolder, const QDate& today,
                        const QLocale& locale = QLocale());

} // namespace statusreport
