// The chart of the main window shows the current analyser's readings and only them: after a
// change of device it holds that device's whole record list, and readings of other devices
// never enter it, in every view of the unit list. Against the analyser simulator with two
// analysers, and with records fed directly.
#include "AppObjects.h"
#include "AppStart.h"
#include "GraphicControl.h"
#include "MainForm.h"
#include "MainWindowUi.h"
#include "MeasItem.h"
#include "Project.h"
#include "ScriptedDialogs.h"
#include "SimFixture.h"
#include "TestApp.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLoggingCategory>
#include <QSet>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <memory>

namespace {

// Device 0: an ЛМ-310, device 3: an ЛМ-320, both on the simulator behind COM1.
class ChartDevices : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        QLoggingCategory::setFilterRules("hart.*=false");
        ASSERT_TRUE(folder.isValid());
        lmsim::SimConfig config;
        config.analysers = {"ЛМ-310:0A1B2C:1", "ЛМ-320:0B2C3D:2"};
        config.linkPath = folder.filePath("COM1").toStdString();
        sim = std::make_unique<lmsim::SimProcess>(config);
        ASSERT_EQ(sim->Control("set 0A1B2C pv 7.25"), "ok");

        TStartOptions options;
        options.Link.AnswerTimeLimit = 700; // the simulator answers at once
        options.Link.SendPause = 5;
        const QString dir = folder.path();
        options.Link.PortName = [dir](int n) { return QStringLiteral("%1/COM%2").arg(dir).arg(n); };
        ASSERT_TRUE(CreateSharedObjects(app, options.Link));
        app.AddressBook->SetItem(0, "ЛМ-310", "0A1B2C", "цех 1");
        app.AddressBook->SetItem(3, "ЛМ-320", "0B2C3D", "котёл");
        app.AddressBook->SaveToFile(folder.filePath("devaddr.adr"));
        app.AddressBook->LoadFromBytes(QByteArray(4, '\0'));
        window = std::make_unique<TfmMain>(app, folder.path());
    }

    void TearDown() override {
        window.reset();
        app.Shutdown();
    }

    void SelectDevice(int n) { Ui(window).cbNum()->setCurrentIndex(n); }
    TMeasStream& Stream(int n) { return window->Project()->FindOrCreateStream(n); }

    // The chart holds exactly the successful records of the device's list, in their order,
    // in every view of the unit list; in fit mode its time axis spans those points only.
    void ExpectChartShows(int device) {
        const TMeasStream& stream = Stream(device);
        QList<const void*> expected;
        for (int i = 0; i < stream.RecordCount(); ++i)
            if (!stream.RecordByIndex(i)->IsFailure())
                expected.append(stream.RecordByIndex(i));
        for (int view = 0; view < Ui(window).cbGraphUnits()->count(); ++view) {
            SCOPED_TRACE(Ui(window).cbGraphUnits()->itemText(view).toStdString());
            Ui(window).cbGraphUnits()->setCurrentIndex(view);
            window->cbGraphUnitsSelect();
            QList<const void*> shown;
            for (int i = 0; i < Ui(window).Chart()->PointCount(); ++i)
                shown.append(Ui(window).Chart()->PointAt(i).Record);
            EXPECT_EQ(shown, expected);
            if (!expected.isEmpty()) {
                // The time axis spans the first reading's time to the last's; readings of one
                // moment are centred in a span of one second.
                const TChartRange range = Ui(window).Chart()->GetRange();
                const auto seconds = [](const void* record) {
                    return double(static_cast<const TMeasItem*>(record)->Time.toMSecsSinceEpoch()) /
                           1000.0;
                };
                const double first = seconds(expected.first());
                const double last = seconds(expected.last());
                const double widen = first == last ? 0.5 : 0;
                EXPECT_EQ(range.XMin, first - widen);
                EXPECT_EQ(range.XMax, last + widen);
            }
        }
        EXPECT_EQ(Ui(window).lvTable()->topLevelItemCount(), stream.RecordCount());
    }

    QTemporaryDir folder;
    std::unique_ptr<lmsim::SimProcess> sim;
    TAppObjects app;
    TScriptedDialogs dialogs;
    std::unique_ptr<TfmMain> window;
};

TEST_F(ChartDevices, ReadingsOfTheSimulatedAnalysersStayOnTheirOwnChart) {
    Ui(window).actRefresh()->trigger();
    ASSERT_EQ(Stream(0).RecordCount(), 1);
    ExpectChartShows(0);

    SelectDevice(3);
    ExpectChartShows(3); // empty: device 0's point has gone
    Ui(window).actRefresh()->trigger();
    ASSERT_EQ(Stream(3).RecordCount(), 1);
    ExpectChartShows(3);

    // Device 0 answers a poll while device 3 is selected: its reading is kept in its own list
    // and stays off device 3's chart.
    app.TaskList->FindTask(0)->Poll();
    ASSERT_EQ(Stream(0).RecordCount(), 2);
    ExpectChartShows(3);

    // Back on device 0: both of its readings, the one taken meanwhile included.
    SelectDevice(0);
    ExpectChartShows(0);
    Ui(window).actRefresh()->trigger();
    ExpectChartShows(0);

    // A device without readings shows an empty chart.
    SelectDevice(7);
    ExpectChartShows(7);
}

TEST_F(ChartDevices, FedRecordsOfTheOtherDeviceNeverEnterTheChart) {
    struct TFed {
        int Device;
        uint8_t UnitKind;
        double Value;
        uint16_t Status;
    };
    const TFed fed[] = {
        {0, 0, 7.1, 0x0000}, {3, 2, 3.2, 0x0000}, {0, 1, -120.0, 0x0000}, {3, 3, 0.0025, 0x4000},
        {0, 0, 0, 0x0010},   {3, 2, 3.4, 0x0000}, {0, 0, 7.3, 0x0000},
    };
    // Device 0 selected: every record is added to its list and handed to the window, as the
    // view observer does for an answer that arrives; only device 0's records are shown.
    for (const TFed& f : fed) {
        TMeasItem* record = Stream(f.Device).AddRecord();
        record->Time = QDateTime::currentDateTime();
        record->UnitKind = f.UnitKind;
        record->Value = f.Value;
        record->Current = 4.0 + f.Value;
        record->Status = f.Status;
        window->ShowMeasurement(*record);
    }
    ExpectChartShows(0);
    SelectDevice(3);
    ExpectChartShows(3);
    SelectDevice(0);
    ExpectChartShows(0);
}

} // namespace
