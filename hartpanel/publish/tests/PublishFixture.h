// hartpanel's measurement model over the real transaction engine and the analyser simulator,
// publishing through a TPublisher made from mqtt.ini of a temporary folder, as the program
// wires it. Device 0 is an ЛМ-310 (serial 0A1B2C), device 1 an ЛМ-320 (serial 0A1B2D).
#pragma once

#include "AddressManager.h"
#include "BrokerFixture.h"
#include "DataCore.h"
#include "DeviceKinds.h"
#include "DeviceRegistry.h"
#include "MqttPayload.h"
#include "Project.h"
#include "Publisher.h"
#include "SimFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Runs a whole poll chain inside the test process: a simulated serial line, the engine that talks
// over it, and the project that turns answers into records. The publisher is left out of
// construction, so a test first writes mqtt.ini, then calls StartPublisher, and only then polls.
// Records reach the rig through a listener of its own and are kept in order, which gives a test
// the expected side of a comparison with what the broker received. Warnings from the publisher are
// collected the same way, and everything depends on the one Qt application made here.
inline QCoreApplication& PublishTestApplication() {
    // QCoreApplication keeps a reference to argc and uses argv for its whole life, so all three
    // are static rather than locals.
    static int argc = 1;
    static char name[] = "hartpublish_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = [] {
        QCoreApplication* a = QCoreApplication::instance();
        if (!a)
            a = new QCoreApplication(argc, argv);
        QLoggingCategory::setFilterRules(QStringLiteral("hart.traffic.debug=false"));
        return a;
    }();
    return *app;
}

// One record as the model added it, to compare with what arrives.
struct TTaken {
    QString Serial;
    QString Time;
    uint16_t Status = 0;
    double Value = 0;
};

// Member order matters: the constructor body uses sim, registry and book, and destruction runs in
// reverse, so the project goes before the engine and the book it refers to, and the simulator goes
// last.
class PublishRig {
public:
    PublishRig() : book(registry) {
        PublishTestApplication();
        RegisterAnalyserKinds(registry);
        book.SetItem(0, QStringLiteral("ЛМ-310"), QStringLiteral("0A1B2C"), QString());
        book.SetItem(1, QStringLiteral("ЛМ-320"), QStringLiteral("0A1B2D"), QString());
        TDataManagerOptions o;
        o.AnswerTimeLimit = 1000;
        o.SendPause = 10;
        o.OpenPause = 0;
        const QString port = QString::fromStdString(sim.PortPath());
        // Both devices share the one simulated port, so the device number is ignored; the name is
        // captured by copy because the local is gone when the engine asks.
        o.PortName = [port](int) { return port; };
        engine = std::make_unique<TDataManager>(o);
        engine->SetAddressManager(&book);
        project = std::make_unique<TProject>(*engine, book);
        engine->AddObserver(project.get());
        project->FindOrCreateStream(0);
        project->FindOrCreateStream(1);
        // Serial and time are stored as text, the time through mqtt::IsoTime, so they can be
        // compared directly with payload fields. The device of a record must have an entry in the
        // book.
        project->AddRecordListener([this](const TMeasItem& r) {
            const TAddressItem* entry = book.FindItem(r.Stream->DeviceNumber);
            taken.push_back({entry->SerialNumber, mqtt::IsoTime(r.Time), r.Status, r.Value});
        });
    }

    // Without this reset the members would be destroyed in reverse order, warnings before
    // publisher, and a report made during the publisher's shutdown would write to a dead vector.
    ~PublishRig() { StopPublisher(); }

    static lmsim::SimConfig Config() {
        lmsim::SimConfig c;
        c.analysers = {"ЛМ-310:0A1B2C:1", "ЛМ-320:0A1B2D:2"};
        return c;
    }

    void WriteIni(const QByteArray& text, mode_t mode = 0600) const {
        QFile file(Path("mqtt.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        ::chmod(QFile::encodeName(Path("mqtt.ini")).constData(), mode);
    }

    static QByteArray PlainIni(int port) {
        return "[broker]\nhost = 127.0.0.1\nport = " + QByteArray::number(port) +
               "\nclient_id = lab1-hartpanel\n";
    }

    QString Path(const QString& name) const { return QDir(folder.path()).filePath(name); }

    // As the program does after creating its window: null when there is no mqtt.ini.
    void StartPublisher() {
        // mqtt.ini must be in the folder by now. The signal is connected after Create returns, so
        // only later reports are collected.
        publisher = mqtt::TPublisher::Create(folder.path(), *project, book);
        ASSERT_TRUE(publisher);
        QObject::connect(publisher.get(), &mqtt::TPublisher::Reported, publisher.get(),
                         [this](const QString& text, bool warning) {
                             if (warning)
                                 warnings.push_back(text);
                         });
    }

    void StopPublisher() { publisher.reset(); }

    const mqtt::TStatus& Status() const { return publisher->Status(); }

    bool WaitState(mqtt::TStatus::TState state, int timeoutMs = 60000) const {
        // The null check lets a wait on a stopped publisher time out with false instead of
        // dereferencing nothing.
        return mqtttest::WaitUntil([&] { return publisher && Status().State == state; }, timeoutMs);
    }

    // A poll of the device with the program's 8 attempts; true when it was answered.
    bool Poll(int device, int attempts = 8) {
        return engine->Request(3, device, nullptr, 0, attempts);
    }

    // Counts warnings, not occurrences: a text that holds the part twice adds one.
    int Warnings(const QString& part) const {
        int n = 0;
        for (const QString& w : warnings)
            n += w.contains(part) ? 1 : 0;
        return n;
    }

    lmsim::SimProcess sim{Config()};
    QTemporaryDir folder;
    TDeviceRegistry registry;
    TAddressManager book;
    std::unique_ptr<TDataManager> engine;
    std::unique_ptr<TProject> project;
    std::shared_ptr<mqtt::TPublisher> publisher;
    std::vector<TTaken> taken;
    std::vector<QString> warnings;
};
