// Feeds arbitrary answers to the measurement model's handlers, with the engine's pending
// command and the observers' selector taken from the input, and the engine's failures in
// between. No port is opened: the engine writes its frames nowhere and its time limit is 0 ms,
// so the nested additional-status exchange ends at once by time-out.
//
// Input: [0] pending command pick, [1] answer command pick, [2] address pick and failure
// flags, [3] selector, [4] byte count, [5] response code, [6] device status, then data bytes.
#include "AddressManager.h"
#include "Comm32.h"
#include "DataCore.h"
#include "DeviceKinds.h"
#include "DeviceRegistry.h"
#include "Project.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint16_t kCommands[] = {0,   3,   15,  34,  35,  40,  44,  48,  128, 129,
                                  130, 131, 133, 134, 135, 136, 137, 138, 1,   510};

struct TModel {
    TModel() : book(registry), engine(Options()), project(engine, book) {
        RegisterAnalyserKinds(registry);
        book.SetItem(3, QStringLiteral("ЛМ-310"), QStringLiteral("0A1B2C"), QString());
        book.SetItem(0, QStringLiteral("ЛМ-320"), QStringLiteral("FF"), QString());
        book.SetItem(7, QStringLiteral("ЛМ-999"), QStringLiteral("77"), QString());
        book.SetItem(9, QStringLiteral("ЛМ-310"), QStringLiteral("XYZ"), QString()); // not hex
        engine.SetAddressManager(&book);
        engine.AddObserver(&project);
        try {
            engine.SetActive(true); // fails; the engine stays active with the port closed
        } catch (const ECommsError&) {
        }
        for (int n : {3, 0, 7, 9})
            project.FindOrCreateStream(n);
    }

    static TDataManagerOptions Options() {
        TDataManagerOptions o;
        o.AnswerTimeLimit = 0;
        o.SendPause = 0;
        o.OpenPause = 0;
        o.OpenAtCreation = false;
        o.PortName = [](int) { return QStringLiteral("/nonexistent/fuzz-model-port"); };
        return o;
    }

    TDeviceRegistry registry;
    TAddressManager book;
    TDataManager engine;
    TProject project;
};

TModel& Model() {
    static int argc = 1;
    static char name[] = "fuzz_model";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
        return QCoreApplication::instance() ? QCoreApplication::instance()
                                            : new QCoreApplication(argc, argv);
    }();
    (void)app;
    static TModel model;
    return model;
}

hart::LongAddress AddressPick(uint8_t pick, const uint8_t* data, size_t size) {
    switch (pick & 3) {
    case 0:
        return {0x3E, 0x01, 0x0A, 0x1B, 0x2C};
    case 1:
        return {0x3E, 0x01, 0x00, 0x00, 0xFF};
    case 2:
        return {0x3E, 0x01, 0x00, 0x00, 0x77};
    default: {
        hart::LongAddress a{};
        std::memcpy(a.data(), data, std::min(size, a.size()));
        return a;
    }
    }
}

void Check(const TProject& project) {
    for (int i = 0; i < project.StreamCount(); ++i) {
        const TMeasStream& s = *project.StreamByIndex(i);
        for (int j = 0; j < s.RecordCount(); ++j) {
            const TMeasItem& r = *s.RecordByIndex(j);
            if (r.Stream != &s)
                std::abort();
            if (r.IsFailure() && (r.Value != 0 || r.Current != 0 || r.Temperature != 0 ||
                                  r.UnitKind != 0 || r.StateText.isEmpty()))
                std::abort();
        }
        if (s.AnalogMode > 2)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 7)
        return 0;
    TModel& m = Model();
    const uint8_t pick = data[2];
    const hart::LongAddress address = AddressPick(pick, data + 7, size - 7);

    // The pending request: written nowhere, so it waits until its time limit.
    const uint16_t pending = kCommands[data[0] % std::size(kCommands)];
    m.engine.SendFrame(pending, address, nullptr, 0);
    m.project.Selector = static_cast<int8_t>(data[3]);

    THartAnswer answer;
    answer.Address = address;
    answer.Command = kCommands[data[1] % std::size(kCommands)];
    answer.ByteCount = data[4];
    answer.ResponseCode = data[5];
    answer.DeviceStatus = data[6];
    // Only the bytes the input holds; the rest stay zero as the engine leaves them.
    const size_t kept = std::min<size_t>({size - 7, static_cast<size_t>(answer.DataLength())});
    std::memcpy(answer.Data.data(), data + 7, kept);
    m.project.AnswerReceived(answer);

    if (pick & 0x10)
        m.engine.RequestHangup(); // link error while the pending command waits
    m.engine.WaitIdle();          // else the time-out ends it
    if (pick & 0x20)
        m.project.LinkError();
    Check(m.project);
    m.project.ClearAll();
    return 0;
}
