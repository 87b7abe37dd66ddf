// Measures what a poll costs the measurement model: the time to decode a command 3 answer into
// a record with its texts (state text, value, unit, temperature, current, percent; no command
// 48), and the heap taken per record with an empty comment. Prints the figures; exits 1 when
// 100 000 records would take 50 MiB or more.
//
// Run: <build>/bin/bench_model [iterations]
#include "AddressManager.h"
#include "Comm32.h"
#include "DataCore.h"
#include "DeviceKinds.h"
#include "DeviceRegistry.h"
#include "Formatting.h"
#include "Project.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

TDataManagerOptions Options() {
    TDataManagerOptions o;
    o.OpenAtCreation = false;
    o.PortName = [](int) { return QStringLiteral("/nonexistent/bench-model-port"); };
    return o;
}

// Command 3 of device 3 (serial 0A1B2C): 12.0 mA, pH 7.25, 21.5 °C.
THartAnswer PollAnswer(uint8_t deviceStatus) {
    THartAnswer a;
    a.Address = {0x3E, 0x01, 0x0A, 0x1B, 0x2C};
    a.Command = 3;
    a.ByteCount = 26;
    a.DeviceStatus = deviceStatus;
    const uint8_t data[24] = {0x41, 0x40, 0, 0, 59, 0x40, 0xE8, 0, 0, 32, 0x41, 0xAC,
                              0,    0,    0, 0, 0,  0,    0,    0, 0, 0,  0,    0};
    std::copy(std::begin(data), std::end(data), a.Data.begin());
    return a;
}

size_t HeapInUse() {
    return mallinfo2().uordblks;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("hart.traffic.debug=false"));
    const long iterations = argc > 1 ? std::max(1L, std::atol(argv[1])) : 200000;

    TDeviceRegistry registry;
    RegisterAnalyserKinds(registry);
    TAddressManager book(registry);
    book.SetItem(3, QStringLiteral("ЛМ-310"), QStringLiteral("0A1B2C"), QString());
    TDataManager engine(Options());
    engine.SetAddressManager(&book);
    TProject project(engine, book);
    TMeasStream& stream = project.FindOrCreateStream(3);
    const QLocale locale = QLocale::system();

    // Time: decode and texts, the stream emptied now and then so that memory stays flat.
    for (uint8_t status : {uint8_t(0x00), uint8_t(0x40)}) {
        const THartAnswer answer = PollAnswer(status);
        size_t textLength = 0;
        const auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < iterations; ++i) {
            project.AnswerReceived(answer);
            const TMeasItem& r = *stream.LastRecord();
            textLength += r.StateText.size() + FormatValue(r.UnitKind, r.Value, locale).size() +
                          UnitText(r.UnitKind, r.Value).size() +
                          FormatValue(4, r.Temperature, locale).size() +
                          FormatValue(5, r.Current, locale).size() +
                          FormatValue(7, (r.Current - 4) / 16 * 100, locale).size();
            if (stream.RecordCount() >= 10000)
                stream.Clear();
        }
        const double ns =
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                .count() /
            static_cast<double>(iterations);
        stream.Clear();
        std::printf("decode command 3 answer + texts (device status 0x%02X): %.0f ns per answer "
                    "(%ld answers, %zu text characters)\n",
                    status, ns, iterations, textLength);
    }

    // Memory: 100 000 records of a stream, with the shared "Нет ошибок" text and with a text
    // of their own ("Ошибка: 0x4000").
    constexpr long kRecords = 100000;
    bool withinLimit = true;
    for (uint8_t status : {uint8_t(0x00), uint8_t(0x40)}) {
        const THartAnswer answer = PollAnswer(status);
        malloc_trim(0);
        const size_t before = HeapInUse();
        for (long i = 0; i < kRecords; ++i)
            project.AnswerReceived(answer);
        const size_t after = HeapInUse();
        const double perRecord = double(after - before) / kRecords;
        const double mib = double(after - before) / (1024.0 * 1024.0);
        std::printf("memory of %ld records (device status 0x%02X, empty comment): %.2f MiB, "
                    "%.0f bytes per record (sizeof(TMeasItem) = %zu)\n",
                    kRecords, status, mib, perRecord, sizeof(TMeasItem));
        if (mib >= 50.0)
            withinLimit = false;
        stream.Clear();
    }
    std::printf(withinLimit ? "within the 50 MiB limit\n" : "OVER the 50 MiB limit\n");
    return withinLimit ? 0 : 1;
}
