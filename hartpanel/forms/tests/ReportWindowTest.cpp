// The report window against a generated archive: the chosen device and days read on the worker
// thread, the report saved as PDF and printed to a PDF printer with the same text (read back with
// poppler's pdftotext), the alarm events of its source listed, and a file that cannot be written
// reported, not hidden.
#include "ReportWindow.h"
#include "MonthArchive.h"
#include "PdfText.h"
#include "TestApp.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>

namespace {

// Drives a TReportWindow through SaveTo and PrintTo and checks the text extracted from the
// resulting PDFs. The fixture writes a generated archive, selects device 1 and three days, and
// each test starts a job through Run, which pumps events until Finished arrives. The expected
// reading count comes from the raw files and the alarm from a callback set in the test. This date
// anchors the archive, the range and the alarm, so they have to move together.
const QDate kFirst(2026, 11, 3);

// Lines of device 1's day files that hold a value (the third or fourth field), read here
// without the program's reader.
int ReadingsInFiles(const QString& archive, int days) {
    int readings = 0;
    for (int day = 0; day < days; ++day) {
        const QDate d = kFirst.addDays(day);
        // Day and month are not zero-padded: the first day is 1/3_11_2026.csv.
        QFile file(QStringLiteral("%1/1/%2_%3_%4.csv")
                       .arg(archive)
                       .arg(d.day())
                       .arg(d.month())
                       .arg(d.year()));
        // A day without a file adds nothing to the count.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = file.readAll().split('\n');
        // Starts at 1 to skip the first line of the file, which is not counted as a reading.
        for (int i = 1; i < lines.size(); ++i) {
            const QList<QByteArray> f = lines[i].split(';');
            // Adds 0 or 1 per line, so a line with both values counts once. The size test comes
            // first because the empty piece after a final newline has no f[3].
            readings += f.size() > 3 && (!f[2].isEmpty() || !f[3].isEmpty());
        }
    }
    return readings;
}

class ReportWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        ASSERT_TRUE(dir_.isValid());
        archive_ = QDir(dir_.path()).filePath("Архив");
        archivegen::TMonthArchive a{archive_, 2, kFirst, 3, 120};
        archivegen::TWritten written;
        QString error;
        ASSERT_TRUE(archivegen::Write(a, &written, &error)) << error.toStdString();
        window_ = std::make_unique<TReportWindow>(
            std::vector<TReportDevice>{
                {0, false, {0, "ЛМ-310", "1A2B", "цех 1"}},
                {1, true, {1, "ЛМ-320", "2041", "котёл"}},
            },
            archive_);
        // Both ends of the range count: 3, 4 and 5 November, the same three days that
        // ReadingsInFiles is asked for.
        window_->SetDevice(1);
        window_->SetRange(kFirst, kFirst.addDays(2));
    }

    // Runs the window's work and returns what Finished said.
    std::pair<bool, QString> Run(const std::function<void()>& start) {
        std::optional<std::pair<bool, QString>> result;
        // Connected before start() so that a Finished emitted during the call is not missed.
        const auto c = QObject::connect(window_.get(), &TReportWindow::Finished,
                                        [&](bool ok, const QString& m) {
                                            result = {ok, m};
                                        });
        start();
        QElapsedTimer timer;
        timer.start();
        // Events must be processed here, or a signal queued from the worker thread would not be
        // delivered. The wait gives up after 60 s.
        while (!result && timer.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // The lambda refers to the local result, so a late Finished must not reach it after
        // return.
        QObject::disconnect(c);
        // On a timeout the text "no answer" also fails the test that expects an error, since its
        // message prefix does not match.
        return result.value_or(std::pair<bool, QString>{false, "no answer"});
    }

    QTemporaryDir dir_;
    QString archive_;
    // Declared after dir_, so the window is destroyed before the temporary folder is removed.
    std::unique_ptr<TReportWindow> window_;
};

TEST_F(ReportWindowTest, SavedAndPrintedReportsSayTheSame) {
    window_->AlarmSource = [](int device, const QDate& from, const QDate& to, QStringList*) {
        EXPECT_EQ(device, 1);
        EXPECT_EQ(from, kFirst);
        EXPECT_EQ(to, kFirst.addDays(2));
        report::TAlarmLine raised;
        // From 4 November 06:00 to the end of 5 November is 18 h + 24 h = 42 h, hence the 1 day 18
        // h expected below.
        raised.Time = QDateTime(kFirst.addDays(1), QTime(6, 0));
        raised.Kind = 3;
        raised.KindText = "H";
        raised.WhatText = "возникла";
        raised.Text = "pNa 6,40 выше H 6,30";
        return std::optional<std::vector<report::TAlarmLine>>({raised});
    };
    const QString pdf = QDir(dir_.path()).filePath("отчёт.pdf");
    const auto [ok, message] = Run([&] { window_->SaveTo(pdf); });
    ASSERT_TRUE(ok) << message.toStdString();
    EXPECT_EQ(window_->StatusText(), "Отчёт сохранён: " + pdf);
    const QString saved = PdfText(pdf);
    const int readings = ReadingsInFiles(archive_, 3);
    // Without this, an archive with no values would let an empty report pass the count check.
    ASSERT_GT(readings, 0);
    EXPECT_TRUE(saved.contains(QString("Показаний %1").arg(readings))) << saved.toStdString();
    EXPECT_TRUE(saved.contains("Прибор 1: ЛМ-320, заводской номер 2041"));
    EXPECT_TRUE(saved.contains("котёл"));
    EXPECT_TRUE(saved.contains("pNa 6,40 выше H 6,30"));
    // Raised on the second day at 06:00 and not cleared: in alarm until the end of the third.
    EXPECT_TRUE(saved.contains("Время в тревоге 1 сут 18 ч 00 мин")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("Журнал изменений этого прибора не ведётся"));

    const QString printed = QDir(dir_.path()).filePath("печать.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(printed);
    const auto [printOk, printMessage] = Run([&] { window_->PrintTo(&printer); });
    ASSERT_TRUE(printOk) << printMessage.toStdString();
    const QString paper = PdfText(printed);
    EXPECT_TRUE(paper.contains(QString("Показаний %1").arg(readings))) << paper.toStdString();
    EXPECT_TRUE(paper.contains("pNa 6,40 выше H 6,30"));
}

TEST_F(ReportWindowTest, AFileThatCannotBeWrittenIsReported) {
    // The subfolder is never created, so the file cannot be opened for writing.
    const QString pdf = QDir(dir_.path()).filePath("нет такой папки/отчёт.pdf");
    const auto [ok, message] = Run([&] { window_->SaveTo(pdf); });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(message.startsWith("Не удалось сохранить отчёт " + pdf + ": "))
        << message.toStdString();
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(ReportWindowTest, DaysWithoutFilesGiveAReportWithNoReadings) {
    // 24 to 26 October, before the archive's first day; the job still succeeds.
    window_->SetRange(kFirst.addDays(-10), kFirst.addDays(-8));
    const QString pdf = QDir(dir_.path()).filePath("пусто.pdf");
    const auto [ok, message] = Run([&] { window_->SaveTo(pdf); });
    ASSERT_TRUE(ok) << message.toStdString();
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains("Показаний 0"));
    EXPECT_TRUE(text.contains("Измеренное значение нет показаний")) << text.toStdString();
    EXPECT_TRUE(text.contains("События тревог этого прибора не записываются"));
}

} // namespace
