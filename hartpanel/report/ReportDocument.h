// The period report of one device as a document: the device, the period, the figures, the
// alarm events, the changes made to the analyser and a picture of the readings, in Russian.
// The same document is saved as PDF and printed, so the paper and the file say the same.
//
// Needs a QGuiApplication (fonts); no widgets.
#pragma once

#include "FileSave.h"
#include "ReportFigures.h"

#include <QDate>
#include <QDateTime>
#include <QImage>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QPagedPaintDevice;
class QTextDocument;

namespace report {

struct TDeviceInfo {
    int Number = 0;
    QString Kind; // "ЛМ-310"
    QString Serial;
    QString Comment;
};

// One change made to the analyser, as its change record keeps it.
struct TChangeLine {
    QDateTime Time;
    QString User, Setting, Before, After, Outcome;
};

struct TReportInput {
    TDeviceInfo Device;
    QDate From, To; // inclusive
    TFigures Figures;
    std::vector<TAlarmLine> Alarms;
    bool AlarmsKept = true; // false: the program keeps no alarm events for this device
    std::vector<TChangeLine> Changes;
    bool ChangesKept = true;
    QStringList Warnings; // files that could not be read, skipped lines: said in the report
    QImage Chart;         // may be null: no picture
    QDateTime Made;
    QString MadeBy; // login name
    QLocale Locale;
};

// "3 ч 07 мин", "45 мин", "2 сут 1 ч 00 мин".
QString DurationText(int64_t seconds);

// The document (HTML laid out by Qt), ready for print() on a PDF writer or a printer.
std::unique_ptr<QTextDocument> MakeDocument(const TReportInput& input);

// Lays the document out on the device's pages and paints it.
void Print(const TReportInput& input, QPagedPaintDevice& device);

// The report as PDF bytes (A4).
QByteArray PdfBytes(const TReportInput& input);

// Writes the PDF whole (fileio::SaveFile) and reads it back; false with *reason (Russian).
bool SavePdf(const TReportInput& input, const QString& fileName, QString* reason,
             const fileio::TSaveOptions& options = {});

} // namespace report
