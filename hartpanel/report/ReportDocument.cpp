/*
 * Turns the report input into HTML section by section, hands that text to a QTextDocument and
 * paints the document on a paged device, which for a PDF is a writer over a memory buffer. The
 * section functions return finished fragments that Html joins in a fixed order, so text from the
 * input has to be escaped before it enters a fragment. Saving takes the same painting path: the
 * PDF is rendered once, written, and the file is then compared with those same bytes. Nothing is
 * kept between calls.
 */
#include "ReportDocument.h"

#include "FileRead.h"
#include "FileSave.h"
#include "Formatting.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <QUrl>

namespace report {

namespace {

// Ties the img tag written by Html to the image registered in MakeDocument; the picture is found
// only while both use this same name.
const QString kChartResource = QStringLiteral("report-chart.png");

QString Escaped(const QString& text) {
    return text.toHtmlEscaped();
}

// An invalid time gives an empty string, so its table cell stays blank.
QString TimeText(const QDateTime& time) {
    return time.isValid() ? time.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) : QString();
}

// Number and unit are joined by a no-break space (0xA0), so a line wrap in a narrow cell can't
// part them. A kind without unit text gets the bare number, with no trailing space.
QString ValueText(uint8_t kind, double value, const QLocale& locale) {
    const QString unit = UnitText(kind, value);
    return unit.isEmpty() ? FormatValue(kind, value, locale)
                          : FormatValue(kind, value, locale) + QChar(0xA0) + unit;
}

QString TemperatureText(double value, const QLocale& locale) {
    return FixedText(value, 1, locale) + QStringLiteral("\u00A0°C");
}

// Cells are taken as ready HTML, so callers escape free text first. The two-argument arg() fills
// both places in one pass, so a cell that itself contains "%1" is left as it is.
QString Row(const QStringList& cells, bool header = false) {
    const QString tag = header ? QStringLiteral("th") : QStringLiteral("td");
    QString row = QStringLiteral("<tr>");
    for (const QString& cell : cells)
        row += QStringLiteral("<%1>%2</%1>").arg(tag, cell);
    return row + QStringLiteral("</tr>");
}

// Gives four rows, with the name only in the first, or a single "no readings" row when Count is 0,
// because Min, Max and Last are then just default zeros. The formatter is a parameter so that the
// measured value and the temperature can share the layout.
template <class Format>
QString StatisticsRows(const QString& name, const TStatistics& s, const Format& text) {
    if (s.Count == 0)
        return Row({Escaped(name), QStringLiteral("нет показаний"), QString()});
    return Row({Escaped(name) + QStringLiteral(": минимум"), Escaped(text(s.Min)),
                TimeText(s.MinAt)}) +
           Row({QStringLiteral("максимум"), Escaped(text(s.Max)), TimeText(s.MaxAt)}) +
           Row({QStringLiteral("среднее"), Escaped(text(s.Mean)),
                QStringLiteral("по %1 показаниям").arg(s.Count)}) +
           Row({QStringLiteral("последнее"), Escaped(text(s.Last)), TimeText(s.LastAt)});
}

QString FiguresSection(const TReportInput& in) {
    const TFigures& f = in.Figures;
    QString html = QStringLiteral("<h2>Показатели</h2><table border=\"1\" cellspacing=\"0\" "
                                  "cellpadding=\"3\">");
    html += Row({QStringLiteral("Показаний"), QString::number(f.Readings), QString()});
    html += Row({QStringLiteral("Неудачных опросов"), QString::number(f.Failed), QString()});
    // UnitKind is empty when no answer came with a known unit; there is then nothing to choose a
    // format by, so a plain row stands in for the statistics.
    if (f.UnitKind) {
        const uint8_t kind = *f.UnitKind;
        html += StatisticsRows(QStringLiteral("Измеренное значение"), f.Value,
                               [&](double v) { return ValueText(kind, v, in.Locale); });
    } else {
        html += Row(
            {QStringLiteral("Измеренное значение"), QStringLiteral("нет показаний"), QString()});
    }
    if (f.OtherUnit > 0)
        html += Row({QStringLiteral("Показаний в других единицах"), QString::number(f.OtherUnit),
                     QStringLiteral("не вошли в значения выше")});
    html += StatisticsRows(QStringLiteral("Температура"), f.Temperature,
                           [&](double v) { return TemperatureText(v, in.Locale); });
    // Without alarm records a duration of 0 would read as "no alarms", so the row says that the
    // time is not known.
    html += Row({QStringLiteral("Время в тревоге"),
                 in.AlarmsKept ? DurationText(f.SecondsInAlarm) : QStringLiteral("не известно"),
                 QString()});
    return html + QStringLiteral("</table>");
}

QString AlarmSection(const TReportInput& in) {
    QString html = QStringLiteral("<h2>События тревог</h2>");
    // "Not recorded" and "nothing happened" are different statements to the reader, so the flag is
    // tested before the empty list.
    if (!in.AlarmsKept)
        return html + QStringLiteral("<p>События тревог этого прибора не записываются.</p>");
    if (in.Alarms.empty())
        return html + QStringLiteral("<p>Нет событий.</p>");
    html += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">");
    html += Row({QStringLiteral("Время"), QStringLiteral("Тревога"), QStringLiteral("Событие"),
                 QStringLiteral("Описание"), QStringLiteral("Пользователь")},
                true);
    for (const TAlarmLine& e : in.Alarms)
        html += Row({TimeText(e.Time), Escaped(e.KindText), Escaped(e.WhatText), Escaped(e.Text),
                     Escaped(e.User)});
    return html + QStringLiteral("</table>");
}

QString ChangeSection(const TReportInput& in) {
    QString html = QStringLiteral("<h2>Изменения настроек</h2>");
    // As with the alarms, the flag goes first: an empty list means "no changes" only when a record
    // is kept.
    if (!in.ChangesKept)
        return html + QStringLiteral("<p>Журнал изменений этого прибора не ведётся.</p>");
    if (in.Changes.empty())
        return html + QStringLiteral("<p>Нет изменений.</p>");
    html += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">");
    html +=
        Row({QStringLiteral("Время"), QStringLiteral("Пользователь"), QStringLiteral("Параметр"),
             QStringLiteral("Было"), QStringLiteral("Записано"), QStringLiteral("Результат")},
            true);
    for (const TChangeLine& c : in.Changes)
        html += Row({TimeText(c.Time), Escaped(c.User), Escaped(c.Setting), Escaped(c.Before),
                     Escaped(c.After), Escaped(c.Outcome)});
    return html + QStringLiteral("</table>");
}

QString Html(const TReportInput& in) {
    const TDeviceInfo& d = in.Device;
    QString html = QStringLiteral("<html><body>");
    html += QStringLiteral("<h1>Отчёт за период</h1><p>Период: %1 — %2</p>")
                .arg(in.From.toString(QStringLiteral("dd.MM.yyyy")),
                     in.To.toString(QStringLiteral("dd.MM.yyyy")));
    // The number is filled in before the kind, so text from the input is never scanned for a later
    // placeholder.
    QString device = QStringLiteral("Прибор %1: %2").arg(d.Number).arg(Escaped(d.Kind));
    if (!d.Serial.isEmpty())
        device += QStringLiteral(", заводской номер %1").arg(Escaped(d.Serial));
    html += QStringLiteral("<p><b>%1</b></p>").arg(device);
    if (!d.Comment.isEmpty())
        html += QStringLiteral("<p>%1</p>").arg(Escaped(d.Comment));
    html += FiguresSection(in);
    for (const QString& warning : in.Warnings)
        html += QStringLiteral("<p><i>%1</i></p>").arg(Escaped(warning));
    // The same null test guards addResource in MakeDocument; the two must agree, or the tag would
    // point to an image the document doesn't have.
    if (!in.Chart.isNull())
        html += QStringLiteral("<h2>Показания</h2><p><img src=\"%1\" width=\"640\"></p>")
                    .arg(kChartResource);
    html += AlarmSection(in);
    html += ChangeSection(in);
    // Both parts go into one arg() call, so a percent sign in the user name can't be taken for a
    // placeholder.
    html += QStringLiteral("<p><small>Составлен %1%2</small></p>")
                .arg(TimeText(in.Made),
                     in.MadeBy.isEmpty() ? QString()
                                         : QStringLiteral(", пользователь ") + Escaped(in.MadeBy));
    return html + QStringLiteral("</body></html>");
}

} // namespace

// Whole minutes only, the seconds are cut off: 59 gives "0 мин". For 11220 s there are 187
// minutes, so 0 days, 3 hours and 7 minutes: "3 ч 07 мин".
QString DurationText(int64_t seconds) {
    const int64_t minutes = seconds / 60;
    const int64_t days = minutes / 1440, hours = minutes / 60 % 24, rest = minutes % 60;
    // Padded to two digits for use after hours; the form with minutes alone takes the unpadded
    // number.
    const QString mm = QStringLiteral("%1").arg(rest, 2, 10, QLatin1Char('0'));
    if (days > 0)
        return QStringLiteral("%1 сут %2 ч %3 мин").arg(days).arg(hours).arg(mm);
    if (hours > 0)
        return QStringLiteral("%1 ч %2 мин").arg(hours).arg(mm);
    return QStringLiteral("%1 мин").arg(rest);
}

std::unique_ptr<QTextDocument> MakeDocument(const TReportInput& input) {
    auto document = std::make_unique<QTextDocument>();
    // Registered before the HTML is set, so the image is already there when the document resolves
    // the name in the img tag.
    if (!input.Chart.isNull())
        document->addResource(QTextDocument::ImageResource, QUrl(kChartResource), input.Chart);
    document->setHtml(Html(input));
    return document;
}

void Print(const TReportInput& input, QPagedPaintDevice& device) {
    MakeDocument(input)->print(&device);
}

// The buffer writes into bytes and is declared before the writer, so both outlive it. The inner
// block ends the writer before bytes is returned; without it the PDF's closing part could be
// absent from the result.
QByteArray PdfBytes(const TReportInput& input) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        // Size and margins come before Print, since the document is laid out to the page the
        // device reports at that moment.
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        writer.setTitle(QStringLiteral("Отчёт: прибор %1, %2 — %3")
                            .arg(input.Device.Number)
                            .arg(input.From.toString(QStringLiteral("dd.MM.yyyy")),
                                 input.To.toString(QStringLiteral("dd.MM.yyyy"))));
        writer.setCreator(QStringLiteral("hartpanel"));
        Print(input, writer);
    } // the writer finishes the file when it goes
    return bytes;
}

// Returns true only after the file has been read back equal. The pointer in reason must be valid,
// as it is written to without a test. A false from the last two steps comes after the file was
// saved, so a file may exist even then.
bool SavePdf(const TReportInput& input, const QString& fileName, QString* reason,
             const fileio::TSaveOptions& options) {
    // Rendered once and kept: a PDF carries its creation time, so a second rendering could differ
    // from the saved one without any write error.
    const QByteArray bytes = PdfBytes(input);
    if (bytes.isEmpty()) {
        *reason = QStringLiteral("не удалось составить документ");
        return false;
    }
    if (!fileio::SaveFile(fileName, bytes, reason, options))
        return false;
    QByteArray back;
    if (!fileio::ReadRegularFile(fileName, bytes.size() + 1, &back, reason))
        return false;
    if (back != bytes) {
        *reason = QStringLiteral("файл после записи отличается от составленного");
        return false;
    }
    return true;
}

} // namespace report
