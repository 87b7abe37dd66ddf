// A measurement model over the real transaction engine without a line: the engine's port
// name leads nowhere, so frames are written nowhere, and the tests hand the engine answer
// chunks themselves (at once, or from a timer while a nested exchange waits).
//
// Address book: device 3 = ЛМ-310 serial 0A1B2C (address 3E 01 0A 1B 2C, first entry),
// device 0 = ЛМ-320 serial FF (3E 01 00 00 FF), device 7 = unknown kind "ЛМ-999" serial 77
// (3E 01 00 00 77), device 9 = ЛМ-310 serial 99 (3E 01 00 00 99) without a stream until it answers.
#pragma once

#include "AddressManager.h"
#include "Comm32.h"
#include "DataCore.h"
#include "DeviceKinds.h"
#include "DeviceRegistry.h"
#include "Project.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

inline QCoreApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "hartmodel_test";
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

class ModelFixture : public testing::Test {
protected:
    static TDataManagerOptions Options() {
        TDataManagerOptions o;
        o.AnswerTimeLimit = 40;
        o.SendPause = 0;
        o.OpenPause = 0;
        o.OpenAtCreation = false;
        o.PortName = [](int) { return QStringLiteral("/nonexistent/hartmodel-test-port"); };
        return o;
    }

    ModelFixture() : book(registry), engine(Options()), project(engine, book) {
        RegisterAnalyserKinds(registry);
        book.SetItem(3, QStringLiteral("ЛМ-310"), QStringLiteral("0A1B2C"), QString());
        book.SetItem(0, QStringLiteral("ЛМ-320"), QStringLiteral("FF"), QString());
        book.SetItem(7, QStringLiteral("ЛМ-999"), QStringLiteral("77"), QString());
        book.SetItem(9, QStringLiteral("ЛМ-310"), QStringLiteral("99"), QString());
        engine.SetAddressManager(&book);
        engine.AddObserver(&project);
        // The opening fails, but the engine now counts as active and writes frames nowhere.
        try {
            engine.SetActive(true);
        } catch (const ECommsError&) {
        }
        for (int n : {3, 0, 7})
            project.FindOrCreateStream(n);
    }

    static hart::LongAddress AddressOf(int device) {
        switch (device) {
        case 3:
            return {0x3E, 0x01, 0x0A, 0x1B, 0x2C};
        case 0:
            return {0x3E, 0x01, 0x00, 0x00, 0xFF};
        case 7:
            return {0x3E, 0x01, 0x00, 0x00, 0x77};
        default:
            return {0x3E, 0x01, 0x00, 0x00, 0x99};
        }
    }

    // Sends a request of `command` to the device (so it is the pending command and the
    // expected address), without waiting.
    void Send(uint16_t command, int device) {
        engine.SendFrame(command, AddressOf(device), nullptr, 0);
    }

    // Hands the engine a received chunk given as hex digits (blanks allowed).
    void Deliver(const char* hex) {
        const QByteArray chunk = QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
        engine.ReceiveChunk(reinterpret_cast<const uint8_t*>(chunk.constData()),
                            static_cast<uint16_t>(chunk.size()));
    }

    // The pending request of `command` to `device` answered by the chunk.
    void Exchange(uint16_t command, int device, const char* hex) {
        Send(command, device);
        Deliver(hex);
    }

    // Delivers the chunk from a timer, i.e. inside the next wait of the engine.
    void DeliverLater(const char* hex, int delayMs = 5) {
        const QByteArray text(hex);
        QTimer::singleShot(delayMs, &engine, [this, text] { Deliver(text.constData()); });
    }

    TMeasStream& Stream(int device) { return *project.FindStream(device); }

    struct TAppFirst {
        TAppFirst() { TestApplication(); }
    } appFirst; // the engine's timers need the application object
    TDeviceRegistry registry;
    TAddressManager book;
    TDataManager engine;
    TProject project;
};
