// The history window against a generated archive: the chosen days and devices read on the
// worker thread, the table's rows in time order and per device, a damaged line counted, and
// the export's bytes equal to the archive's own lines (an ЛМ-310's pH readings and failed
// polls are written alike in both).
#include "HistoryWindow.h"
#include "HistoryChart.h"
#include "HistoryTableModel.h"
#include "MonthArchive.h"
#include "TestApp.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTemporaryDir>

namespace {

QByteArray ReadAll(const QString& fileName) {
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The lines of a day file below its header, each with its CR LF.
QList<QByteArray> BodyLines(const QString& fileName) {
    QList<QByteArray> lines = ReadAll(fileName).split('\n');
    lines.removeFirst(); // the header
    QList<QByteArray> body;
    for (const QByteArray& line : lines)
        if (!line.isEmpty())
            body.append(line + '\n');
    return body;
}

bool WaitLoaded(THistoryWindow& window) {
    QElapsedTimer timer;
    timer.start();
    while (window.IsLoading() && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return !window.IsLoading();
}

class HistoryWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        ASSERT_TRUE(dir_.isValid());
        archivegen::TMonthArchive a{QDir(dir_.path()).filePath("Архив"), 3, first_, 3, 60};
        archivegen::TWritten written;
        QString error;
        ASSERT_TRUE(archivegen::Write(a, &written, &error)) << error.toStdString();
        // A damaged line at the end of device 0's last day.
        QFile f(DayFile(0, 2));
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("05.11.2026;12:00;обрыв\r\n");
    }
    QString DayFile(int device, int day) const {
        return QStringLiteral("%1/Архив/%2/%3_11_2026.csv")
            .arg(dir_.path())
            .arg(device)
            .arg(3 + day);
    }

    QTemporaryDir dir_;
    const QDate first_{2026, 11, 3};
    std::vector<THistoryDeviceEntry> devices_{
        {0, false, "0: ЛМ-310"}, {1, true, "1: ЛМ-320"}, {2, false, "2: ЛМ-310"}};
};

TEST_F(HistoryWindowTest, RangeDevicesTableAndExport) {
    THistoryWindow window(devices_, dir_.path());
    window.resize(1000, 640);
    window.SetRange(first_.addDays(1), first_.addDays(2));
    window.SetChecked({0, 1});
    window.Load();
    ASSERT_TRUE(WaitLoaded(window));
    EXPECT_TRUE(window.StatusText().contains("пропущено строк: 1"))
        << window.StatusText().toStdString();

    // Two devices over the second day (its eight hours of outage) and the third.
    THistoryTableModel& model = *window.TableModel();
    const int perDevice = (1440 - 480) + 1440;
    ASSERT_EQ(model.rowCount(), 2 * perDevice);
    for (int row = 1; row < model.rowCount(); ++row)
        ASSERT_LE(model.Fields(row - 1).Time, model.Fields(row).Time) << row;
    EXPECT_EQ(model.data(model.index(0, THistoryTableModel::Device), Qt::DisplayRole).toString(),
              "0: ЛМ-310");
    EXPECT_EQ(model.data(model.index(1, THistoryTableModel::Device), Qt::DisplayRole).toString(),
              "1: ЛМ-320");

    // Device 0 alone: its export is the header and its day files' lines, byte for byte.
    QComboBox& device = *window.TableDevice();
    device.setCurrentIndex(device.findData(0));
    ASSERT_EQ(model.rowCount(), perDevice);
    QByteArray expected = ReadAll(DayFile(0, 1)).split('\n').first() + '\n';
    QList<QByteArray> lines = BodyLines(DayFile(0, 1)) + BodyLines(DayFile(0, 2));
    lines.removeLast(); // the damaged line
    for (const QByteArray& line : lines)
        expected += line;
    const QString exported = QDir(dir_.path()).filePath("всё.csv");
    QString reason;
    ASSERT_TRUE(window.ExportTo(exported, &reason)) << reason.toStdString();
    EXPECT_EQ(ReadAll(exported), expected);

    // Selected rows only.
    window.Table()->selectionModel()->select(
        QItemSelection(model.index(480, 0), model.index(482, 0)),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QString selected = QDir(dir_.path()).filePath("выделено.csv");
    ASSERT_TRUE(window.ExportTo(selected, &reason)) << reason.toStdString();
    EXPECT_EQ(ReadAll(selected), ReadAll(DayFile(0, 1)).split('\n').first() + '\n' + lines[480] +
                                     lines[481] + lines[482]);

    // The chart spans the days loaded and draws something.
    THistoryChart& chart = *window.Chart();
    EXPECT_GE(chart.T0(), double(QDateTime(first_.addDays(1), QTime(0, 0)).toSecsSinceEpoch()));
    EXPECT_LE(chart.T1(), double(QDateTime(first_.addDays(3), QTime(0, 0)).toSecsSinceEpoch()));
    const QImage picture = chart.Snapshot();
    int coloured = 0;
    for (int y = 0; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width(); x += 2) {
            const QColor c = picture.pixelColor(x, y);
            coloured += (c.red() != c.green() || c.green() != c.blue()) ? 1 : 0;
        }
    EXPECT_GT(coloured, 100);
    if (const QByteArray shots = qgetenv("HART_SCREENSHOT_DIR"); !shots.isEmpty()) {
        window.show();
        window.grab().save(QString::fromLocal8Bit(shots) + "/hartpanel-history.png");
    }
}

TEST_F(HistoryWindowTest, MissingDaysAreEmptyAndDevicesOutsideTheBookListed) {
    // Only device 0 in the book: folders 1 and 2 of the archive still appear.
    THistoryWindow window({devices_[0]}, dir_.path());
    window.SetRange(first_.addDays(-5), first_.addDays(-1)); // days before the archive
    window.SetChecked({0, 1, 2});
    window.Load();
    ASSERT_TRUE(WaitLoaded(window));
    EXPECT_EQ(window.TableModel()->rowCount(), 0);
    EXPECT_TRUE(window.StatusText().contains("пропущено строк: 0"))
        << window.StatusText().toStdString();
    window.SetRange(first_, first_);
    window.Load();
    ASSERT_TRUE(WaitLoaded(window));
    EXPECT_EQ(window.TableModel()->rowCount(), 3 * 1440);
}

} // namespace

namespace {

TEST_F(HistoryWindowTest, ALoadStartedOverAnotherShowsTheLaterOne) {
    THistoryWindow window(devices_, dir_.path());
    window.SetRange(first_, first_.addDays(2));
    window.SetChecked({0, 1, 2});
    window.Load();
    window.SetRange(first_, first_);
    window.SetChecked({2});
    window.Load(); // the first is cancelled or collected
    ASSERT_TRUE(WaitLoaded(window));
    QCoreApplication::processEvents(); // the first load's signal, if still queued
    EXPECT_EQ(window.TableModel()->rowCount(), 1440);
    EXPECT_FALSE(window.IsLoading());
}

TEST_F(HistoryWindowTest, CancelledLoadLeavesTheWindowAsItWas) {
    THistoryWindow window(devices_, dir_.path());
    window.SetRange(first_, first_);
    window.SetChecked({0});
    window.Load();
    ASSERT_TRUE(WaitLoaded(window));
    ASSERT_EQ(window.TableModel()->rowCount(), 1440);
    window.SetRange(first_, first_.addDays(2));
    window.SetChecked({0, 1, 2});
    window.Load();
    window.CancelLoad();
    ASSERT_TRUE(WaitLoaded(window));
    // Either it was cancelled and the earlier rows stay, or it had already finished.
    const int rows = window.TableModel()->rowCount();
    EXPECT_TRUE(rows == 1440 || rows == 3 * (3 * 1440 - 480)) << rows;
    if (rows == 1440) {
        EXPECT_TRUE(window.StatusText().contains("прервано")) << window.StatusText().toStdString();
    }
}

} // namespace
