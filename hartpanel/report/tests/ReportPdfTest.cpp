// The period report of a generated week saved as PDF and read back as text with poppler's
// pdftotext: the figures it prints are the ones this test computes itself from the day files,
// the device, the period, the alarm events and the changes are there, and a full disk leaves
// no file.
#include "HistoryLoader.h"
#include "MonthArchive.h"
#include "PdfText.h"
#include "ReportDocument.h"

#include "Cp1251.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <limits>

namespace {

// The literal dates expected below, such as 02.11.2026 — 08.11.2026, follow from this day and
// kDays, so a change here needs the same change in those strings.
const QDate kFirst(2026, 11, 2);
constexpr int kDays = 7;
constexpr int kDevice = 1; // an ЛМ-320: pNa

// QGuiApplication goes on using argc and argv after its constructor returns, so they must live as
// long as it does and stand at namespace scope.
int argc = 1;
char arg0[] = "hartreport_pdf";
char* argv[] = {arg0, nullptr};

// What the day files hold, read here with nothing of the program's reader: the fields are
// separated by ';', the measured value is in the third or fourth field, the temperature in the
// fifth; a line with neither value but a state text is a failed poll.
struct TExpected {
    int Readings = 0, Failed = 0;
    // Min starts at the largest double and Max at its negative, so the first reading replaces
    // both. Max is initialised from Min and has to stay declared after it.
    double Min = std::numeric_limits<double>::max(), Max = -Min, Sum = 0, Last = 0;
    double TMin = std::numeric_limits<double>::max(), TMax = -TMin;
};

double Number(const QString& field) {
    QString text = field;
    return text.replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
}

// Goes through the days in date order, so Last ends up as the final reading of the week. A day
// whose file does not open adds nothing.
TExpected ReadDayFiles(const QString& folder) {
    TExpected e;
    for (int day = 0; day < kDays; ++day) {
        const QDate d = kFirst.addDays(day);
        QFile file(QStringLiteral("%1/%2/%3_%4_%5.csv")
                       .arg(folder)
                       .arg(kDevice)
                       .arg(d.day())
                       .arg(d.month())
                       .arg(d.year()));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (int i = 1; i < lines.size(); ++i) { // the first line is the header
            const QStringList f = cp1251::Decode(lines[i].trimmed()).split(QLatin1Char(';'));
            // Seven fields are needed because f[6] is read below; this also drops the empty piece
            // that split leaves after a final line break.
            if (f.size() < 7)
                continue;
            const QString value = !f[2].isEmpty() ? f[2] : f[3];
            if (value.isEmpty()) {
                // The bool counts as 0 or 1, so a line with neither a value nor a state text is
                // not counted at all.
                e.Failed += !f[6].isEmpty();
                continue;
            }
            const double v = Number(value), t = Number(f[4]);
            ++e.Readings;
            e.Min = std::min(e.Min, v);
            e.Max = std::max(e.Max, v);
            e.Sum += v;
            e.Last = v;
            e.TMin = std::min(e.TMin, t);
            e.TMax = std::max(e.TMax, t);
        }
    }
    return e;
}

QString Decimal(double value, int decimals) {
    return QString::number(value, 'f', decimals).replace(QLatin1Char('.'), QLatin1Char(','));
}

class ReportPdf : public ::testing::Test {
protected:
    // Drawing text needs a QGuiApplication, and Qt allows one application object at a time, so it
    // is made once for the suite and not in SetUp.
    static void SetUpTestSuite() { app_ = new QGuiApplication(argc, argv); }

    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        archivegen::TMonthArchive a;
        a.ArchiveFolder = dir_.filePath(QStringLiteral("Архив"));
        a.Devices = 2;
        a.First = kFirst;
        a.Days = kDays;
        // One poll in 120 s makes 720 a day and 5040 in the week, so about ten of them fail. A
        // much longer period could leave the week without a failed poll and trip the check on
        // e.Failed.
        a.PeriodSeconds = 120; // a failed poll comes every 487 polls
        archivegen::TWritten written;
        QString error;
        ASSERT_TRUE(archivegen::Write(a, &written, &error)) << error.toStdString();

        history::TRequest request;
        request.ArchiveFolder = a.ArchiveFolder;
        request.Devices = {{kDevice, true}};
        request.From = kFirst;
        request.To = kFirst.addDays(kDays - 1);
        request.Locale = QLocale(QLocale::Russian, QLocale::Russia);
        loaded_ = history::Load(request);
        ASSERT_EQ(loaded_.Series.size(), 1u);

        input_.Device = {kDevice, QStringLiteral("ЛМ-320"), QStringLiteral("2041"),
                         QStringLiteral("Конденсат, линия 2")};
        input_.From = request.From;
        input_.To = request.To;
        input_.Figures = report::Compute(loaded_.Series[0]);
        report::TAlarmLine raised;
        raised.Time = QDateTime(kFirst.addDays(2), QTime(10, 0));
        raised.Kind = 3;
        raised.KindText = QStringLiteral("H");
        raised.WhatText = QStringLiteral("возникла");
        raised.Text = QStringLiteral("pNa 6,40 выше H 6,30");
        // Copied so that the kind stays the same in both events; only the transition, its wording
        // and the time differ.
        report::TAlarmLine cleared = raised;
        cleared.What = report::TAlarmLine::TWhat::Cleared;
        cleared.Time = raised.Time.addSecs(5400);
        cleared.WhatText = QStringLiteral("снята");
        input_.Alarms = {raised, cleared};
        // Compute is given only the series, so the time in alarm is put in afterwards. The
        // interval ends at the midnight after the last day to cover that day whole. The alarm from
        // 10:00 to 11:30 on 4 November gives 5400 s, expected in the text as 1 ч 30 мин.
        input_.Figures.SecondsInAlarm =
            report::SecondsInAlarm(input_.Alarms, QDateTime(input_.From, QTime(0, 0)),
                                   QDateTime(input_.To.addDays(1), QTime(0, 0)));
        input_.Changes = {{QDateTime(kFirst.addDays(3), QTime(9, 15)), QStringLiteral("ivanov"),
                           QStringLiteral("Демпфирование"), QStringLiteral("2"),
                           QStringLiteral("5"), QStringLiteral("записано")}};
        input_.Chart = QImage(800, 300, QImage::Format_RGB32);
        input_.Chart.fill(Qt::white);
        input_.Made = QDateTime(QDate(2026, 11, 10), QTime(8, 0));
        input_.MadeBy = QStringLiteral("ivanov");
        input_.Locale = request.Locale;
    }

    static QGuiApplication* app_;
    QTemporaryDir dir_;
    history::TResult loaded_;
    report::TReportInput input_;
};

QGuiApplication* ReportPdf::app_ = nullptr;

TEST_F(ReportPdf, FiguresDeviceEventsAndChangesInTheText) {
    const TExpected e = ReadDayFiles(dir_.filePath(QStringLiteral("Архив")));
    // Without readings the minimum and maximum would still hold their start values and the mean
    // would divide by zero, so the test ends here in that case.
    ASSERT_GT(e.Readings, 1000);
    ASSERT_GT(e.Failed, 0);

    const QString pdf = dir_.filePath(QStringLiteral("отчёт.pdf"));
    QString reason;
    ASSERT_TRUE(report::SavePdf(input_, pdf, &reason)) << reason.toStdString();
    const QString text = PdfText(pdf);
    ASSERT_FALSE(text.isEmpty()) << "pdftotext read nothing";

    // EXPECT and not ASSERT, so one run lists every missing text, together with all that was read
    // from the PDF.
    const auto has = [&](const QString& what) {
        EXPECT_TRUE(text.contains(what)) << what.toStdString() << "\nin:\n" << text.toStdString();
    };
    has(QStringLiteral("Период: 02.11.2026 — 08.11.2026"));
    has(QStringLiteral("Прибор 1: ЛМ-320, заводской номер 2041"));
    has(QStringLiteral("Конденсат, линия 2"));
    has(QStringLiteral("Показаний %1").arg(e.Readings));
    has(QStringLiteral("Неудачных опросов %1").arg(e.Failed));
    has(QStringLiteral("минимум %1 pNa").arg(Decimal(e.Min, 2)));
    has(QStringLiteral("максимум %1 pNa").arg(Decimal(e.Max, 2)));
    has(QStringLiteral("среднее %1 pNa").arg(Decimal(e.Sum / e.Readings, 2)));
    has(QStringLiteral("последнее %1 pNa").arg(Decimal(e.Last, 2)));
    has(QStringLiteral("минимум %1 °C").arg(Decimal(e.TMin, 1)));
    has(QStringLiteral("максимум %1 °C").arg(Decimal(e.TMax, 1)));
    has(QStringLiteral("Время в тревоге 1 ч 30 мин"));
    has(QStringLiteral("pNa 6,40 выше H 6,30"));
    has(QStringLiteral("снята"));
    has(QStringLiteral("Демпфирование"));
    has(QStringLiteral("Составлен 10.11.2026 08:00:00, пользователь ivanov"));
}

TEST_F(ReportPdf, SectionsThatAreNotKeptSaySo) {
    // Figures.SecondsInAlarm still holds the 5400 from SetUp, so the text that the time in alarm
    // is not known has to come in spite of a figure being there.
    input_.AlarmsKept = false;
    input_.ChangesKept = false;
    input_.Alarms.clear();
    input_.Changes.clear();
    const QString pdf = dir_.filePath(QStringLiteral("r.pdf"));
    QString reason;
    ASSERT_TRUE(report::SavePdf(input_, pdf, &reason)) << reason.toStdString();
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("События тревог этого прибора не записываются")));
    EXPECT_TRUE(text.contains(QStringLiteral("Журнал изменений этого прибора не ведётся")));
    EXPECT_TRUE(text.contains(QStringLiteral("Время в тревоге не известно")));
}

TEST_F(ReportPdf, AFullDiskKeepsTheOldFileAndSaysWhy) {
    const QString pdf = dir_.filePath(QStringLiteral("r.pdf"));
    {
        // The inner scope closes the file, so the old bytes are written out before SavePdf runs.
        QFile old(pdf);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old report");
    }
    fileio::TSaveOptions full;
    int calls = 0;
    // The first call takes at most 1000 bytes, a short write such as the system call may also
    // make, so a longer PDF needs a second call and meets the failure.
    full.Write = [&](int fd, const void* data, size_t size) -> ssize_t {
        if (++calls > 1) { // the first part goes in, then the disk is full
            errno = ENOSPC;
            return -1;
        }
        return ::write(fd, data, std::min<size_t>(size, 1000));
    };
    QString reason;
    EXPECT_FALSE(report::SavePdf(input_, pdf, &reason, full));
    EXPECT_TRUE(reason.contains(QStringLiteral("ENOSPC"))) << reason.toStdString();
    QFile back(pdf);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), QByteArray("old report"));
    // A partly written file left beside the target under a name starting with r.pdf. would show up
    // here.
    EXPECT_EQ(QDir(dir_.path()).entryList({QStringLiteral("r.pdf.*")}, QDir::Files).size(), 0);
}

} // namespace
