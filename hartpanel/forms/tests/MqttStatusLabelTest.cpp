// The MQTT field of the status bar: its texts and colours, and the publishing the window
// starts from mqtt.ini of its own folder (the folder of devaddr.adr): none without the file,
// the settings error with a bad one, the queue growing with every poll while no broker
// answers.
#include "MqttStatusLabel.h"
#include "AppObjects.h"
#include "AppStart.h"
#include "BrokerFixture.h"
#include "MainForm.h"
#include "MainWindowUi.h"
#include "MeasItem.h"
#include "Publisher.h"
#include "SimFixture.h"
#include "TestApp.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QThread>

namespace {

using mqtt::TStatus;

// Demands exactly Qt::red in the text role of the current palette; another shade of red counts as
// not red.
bool IsRed(const QLabel& label) {
    return label.palette().color(QPalette::WindowText) == QColor(Qt::red);
}

// One label goes through all the states in turn, so each Show also has to replace what the
// previous one left behind.
TEST(MqttStatusLabel, TextsAndColours) {
    TestApp();
    TMqttStatusLabel label;
    TStatus s;
    s.Broker = "127.0.0.1:1883";

    s.State = TStatus::Online;
    s.Queued = 12;
    label.Show(s);
    EXPECT_EQ(label.text(), "MQTT: подключено");
    EXPECT_FALSE(IsRed(label));
    EXPECT_TRUE(label.toolTip().contains("В очереди: 12"));
    // A parentless widget starts out hidden, so this holds only if Show itself has made the label
    // visible.
    EXPECT_FALSE(label.isHidden());

    s.State = TStatus::Offline;
    s.Queued = 3;
    s.Dropped = 5;
    s.Reason = "брокер 127.0.0.1:1883 недоступен: соединение отвергнуто";
    label.Show(s);
    EXPECT_EQ(label.text(), "MQTT: нет связи, в очереди 3");
    EXPECT_TRUE(IsRed(label));
    EXPECT_TRUE(label.toolTip().contains(s.Reason));
    EXPECT_TRUE(label.toolTip().contains("отброшено старейших записей: 5"));

    // The reset drops the queue of 3, the 5 dropped records and the broker, leaving the
    // bad-settings status with its state and reason only.
    s = {};
    s.State = TStatus::Invalid;
    s.Reason = "mqtt.ini, строка 2: неизвестный параметр «hots» в разделе [broker]";
    label.Show(s);
    EXPECT_EQ(label.text(), "MQTT: ошибка настроек");
    EXPECT_TRUE(IsRed(label));
    EXPECT_TRUE(label.toolTip().contains(s.Reason));

    // A default status stands for no publishing, and it must hide the label that the earlier calls
    // had shown.
    label.Show(TStatus{});
    EXPECT_TRUE(label.isHidden());
}

// A program folder with COM1 linked to the simulator, an address book with device 0 and the
// main window, as in the program.
class MqttWindow : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        // The filter rules belong to the whole process and stay in force after this test.
        QLoggingCategory::setFilterRules("hart.*=false");
        lmsim::SimConfig config;
        config.analysers = {"ЛМ-310:0A1B2C:1"};
        config.linkPath = folder.filePath("COM1").toStdString();
        sim = std::make_unique<lmsim::SimProcess>(config);
        TStartOptions options;
        options.Link.AnswerTimeLimit = 700;
        options.Link.SendPause = 5;
        const QString dir = folder.path();
        // Maps a port number into the temporary folder: 1 gives the folder's COM1, the very path
        // the simulator was told to link.
        options.Link.PortName = [dir](int n) { return QStringLiteral("%1/COM%2").arg(dir).arg(n); };
        // On failure gtest skips the test body but still runs TearDown, which therefore has to
        // cope with a window that was never opened.
        ASSERT_TRUE(CreateSharedObjects(app, options.Link));
        app.AddressBook->SetItem(0, "ЛМ-310", "0A1B2C", QString());
        app.AddressBook->SaveToFile(folder.filePath("devaddr.adr"));
    }

    // The publisher and the window were built on app, so both are let go before it shuts down.
    // Resetting an empty pointer does nothing.
    void TearDown() override {
        publisher.reset();
        window.reset();
        app.Shutdown();
    }

    // Has to be called before Open, which is where publishing gets attached. The file is closed on
    // return, so its text is complete by then. A failed ASSERT leaves only this helper, not the
    // calling test.
    void WriteIni(const QByteArray& text) {
        QFile file(folder.filePath("mqtt.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // Kept apart from SetUp so that a test can first put its settings into the folder.
    void Open() {
        window = std::make_unique<TfmMain>(app, folder.path());
        publisher = AttachMqttPublisher(*window, app);
    }

    // Looks the field up afresh on each call and gives null when the status bar has none. Needs an
    // opened window.
    QLabel* Field() const { return window->statusBar()->findChild<QLabel*>("lbMqtt"); }

    // Runs the event loop by hand until the condition holds or 60 seconds pass, so queued signals
    // and timers are delivered meanwhile. The short sleep keeps the loop from spinning when no
    // events are pending.
    template <typename Done> static bool WaitFor(Done done) {
        QDeadlineTimer deadline(60000);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(10);
        }
        // Asked once more, so a condition met during the last round still counts as success.
        return done();
    }

    bool WaitText(const QString& text) const {
        return WaitFor([&] { return Field() && Field()->text() == text; });
    }

    // Members are destroyed in reverse order, so the folder, declared first, is removed only after
    // everything that works in it.
    QTemporaryDir folder;
    std::unique_ptr<lmsim::SimProcess> sim;
    TAppObjects app;
    std::unique_ptr<TfmMain> window;
    std::shared_ptr<mqtt::TPublisher> publisher;
};

TEST_F(MqttWindow, NoSettingsNoPublishingNoField) {
    Open();
    EXPECT_FALSE(publisher);
    EXPECT_EQ(Field(), nullptr);
}

TEST_F(MqttWindow, BadSettingShowsInTheStatusBar) {
    WriteIni("[broker]\nhots = 127.0.0.1\n");
    Open();
    // These two must be ASSERTs: the lines below dereference the field.
    ASSERT_TRUE(publisher);
    ASSERT_NE(Field(), nullptr);
    // Read without waiting, so the settings error has to be on display by the time Open returns.
    EXPECT_EQ(Field()->text(), "MQTT: ошибка настроек");
    EXPECT_TRUE(Field()->toolTip().contains("неизвестный параметр «hots»"));
    // The window polls as ever; nothing is journaled.
    Ui(window).actRefresh()->trigger();
    // The count is read straight after the trigger, so the poll must be finished, with its record
    // stored, before trigger returns.
    EXPECT_EQ(window->CurrentStream()->RecordCount(), 1);
    EXPECT_FALSE(QFile::exists(folder.filePath("mqtt-outbox.jsonl")));
}

TEST_F(MqttWindow, PollsQueueWhileNoBrokerAnswers) {
    WriteIni("[broker]\nhost = 127.0.0.1\nport = " + QByteArray::number(mqtttest::FreeTcpPort()) +
             "\n");
    Open();
    ASSERT_TRUE(publisher);
    // Waiting for 0 first fixes the starting point. The text is compared whole, so after two polls
    // only a queue of exactly 2 passes; a lost or doubled record would run into the time limit.
    ASSERT_TRUE(WaitText("MQTT: нет связи, в очереди 0"));
    Ui(window).actRefresh()->trigger();
    Ui(window).actRefresh()->trigger();
    ASSERT_TRUE(WaitText("MQTT: нет связи, в очереди 2"));
    // The reason may reach the tooltip later than the count reaches the text, so it gets a wait of
    // its own.
    EXPECT_TRUE(WaitFor([&] { return Field()->toolTip().contains("недоступен"); }))
        << Field()->toolTip().toStdString();
}

} // namespace
