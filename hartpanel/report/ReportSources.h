// What the report takes from the program's other records of a device: the alarm events of its
// daily alarm files and the lines of its change record, over the report's days, as the plain
// lines the report prints.
#pragma once

#include "ReportDocument.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <vector>

namespace report {

// The events of the days' alarm files (<filesFolder>/Тревоги/<device>/…), oldest first. A file
// that cannot be read, and lines that are no events, are said in `warnings`.
std::vector<TAlarmLine> AlarmLines(const QString& filesFolder, int device, const QDate& from,
                                   const QDate& to, QStringList* warnings);

// The alarm kinds (TAlarmLine::Kind) of the device still active when `day` begins: raised in the
// alarm files of the days before it (as far back as a start looks: kActiveLookBackDays) and not
// cleared since.
std::vector<int> ActiveAtStart(const QString& filesFolder, int device, const QDate& day);

// The device's change record over the days. A record that cannot be read, and lines that are no
// records, are said in `warnings`.
std::vector<TChangeLine> ChangeLines(const QString& filesFolder, int device, const QDate& from,
                                     const QDate& to, QStringList* warnings);

} // namespace report
