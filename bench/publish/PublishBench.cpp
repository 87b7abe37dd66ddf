// Benchmark of the MQTT publishing (not a test; bench/publish/run.sh builds and runs it).
//
//   replay N       writes a journal of N records (default 100 000) and measures the time from
//                  the client's start until the broker has acknowledged the last one;
//   window SECONDS publishes the records of 15 devices a minute for SECONDS (default 120) as
//                  hartpanel does (record listener -> TPublisher -> the client's thread, status
//                  back to a status-bar label) and measures the processor time of the window
//                  thread.
//
// Both run against Debian's mosquitto on a free loopback port.
#include "AddressManager.h"
#include "BrokerFixture.h"
#include "DeviceKinds.h"
#include "DeviceRegistry.h"
#include "MeasItem.h"
#include "MqttClient.h"
#include "MqttPayload.h"
#include "MqttStatusLabel.h"
#include "Outbox.h"
#include "Publisher.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <time.h>
#include <unistd.h>

namespace {

// Sums the time of all threads of this process. Replay needs that, because its own thread sleeps
// while the client's thread does the work.
double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Processor time of another process (user and system), from /proc.
double CpuSecondsOf(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The command name in the second field may itself hold spaces or brackets, so the split starts
    // after the last ')'. The +2 skips the bracket and the space, which makes fields[0] the
    // process state, the third field of the line, and fields[11] and fields[12] the user and
    // system time, fields 14 and 15.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    // Both times are in clock ticks. At 100 ticks a second the result moves in steps of 10 ms.
    return static_cast<double>(fields[11].toLongLong() + fields[12].toLongLong()) /
           static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Counts the calling thread alone, so both readings of a difference must be taken on the same
// thread.
double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Keeps the three averages at the start of the line and drops the process counts behind them;
// empty if the file cannot be opened.
QString LoadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(' ', 0, 2)
                                          : QString();
}

// Device 0 gives 0A1B20 and device 14 gives 0A1B2E. The number is formatted with lower-case
// hexadecimal digits, hence toUpper.
QString SerialOf(int device) {
    return QStringLiteral("0A1B%1").arg(device + 0x20, 2, 16, QLatin1Char('0')).toUpper();
}

// A record with fixed measured values: odd and even devices differ in kind and unit, and the time
// is that of the call.
mqtt::TReading Reading(int device) {
    mqtt::TReading r;
    r.DeviceNumber = device;
    r.Serial = SerialOf(device);
    r.Kind = device % 2 ? QStringLiteral("ЛМ-320") : QStringLiteral("ЛМ-310");
    r.Time = QDateTime::currentDateTime();
    r.StateText = QStringLiteral("Нет ошибок");
    r.UnitKind = device % 2 ? 2 : 0;
    r.Value = 7.25f;
    r.Temperature = 24.8f;
    r.Current = 12.29f;
    return r;
}

// Writes the journal first, then starts a client on the same folder and sleeps until a status
// reports an empty queue while online. The outbox lives in a block of its own, so it is destroyed
// before the client is made.
int Replay(int count) {
    QTemporaryDir folder;
    mqtttest::TBroker broker;
    if (!broker.Start()) {
        std::fprintf(stderr, "mosquitto did not start:\n%s\n", qPrintable(broker.Log()));
        return 1;
    }
    {
        mqtt::TOutbox box;
        // The limit is the number of records to be written, and the client's settings below get
        // the same one, so the journal stays within it.
        if (!box.Open(folder.path(), count)) {
            std::fprintf(stderr, "%s\n", qPrintable(box.Error()));
            return 1;
        }
        for (int done = 0; done < count;) {
            std::vector<mqtt::TOutMessage> batch;
            const QDateTime now = QDateTime::currentDateTime();
            // Appends in batches of up to 1000: 2500 records make batches of 1000, 1000 and 500.
            // The time stamps within a batch are 1 ms apart.
            for (int i = 0; i < 1000 && done < count; ++i, ++done) {
                mqtt::TReading r = Reading(done % 15);
                r.Time = now.addMSecs(i);
                // The payload contains the sequence number, so it must be known before Append.
                // This relies on NextSeq staying put while the batch is built: if it is 1, the
                // batch gets 1, 2, 3 and so on.
                const uint64_t seq = box.NextSeq() + batch.size();
                batch.push_back({seq, r.Serial.toUtf8(), mqtt::Payload(r, "bench-hartpanel", seq)});
            }
            box.Append(batch);
        }
    }
    const qint64 bytes = QFileInfo(QDir(folder.path()).filePath("mqtt-outbox.jsonl")).size();

    mqtt::TSettings s;
    s.Host = QStringLiteral("127.0.0.1");
    s.Port = broker.Port();
    s.ClientId = QStringLiteral("bench-hartpanel");
    s.Folder = folder.path();
    s.OutboxLimit = count;
    // The status sink writes these under the mutex while this thread waits. They are declared
    // before the client and so outlive it, also on the early return after a timeout.
    std::mutex mutex;
    std::condition_variable changed;
    bool drained = false;
    QElapsedTimer clock;
    qint64 onlineNs = -1;
    mqtt::TMqttClient::TSinks sinks;
    sinks.Status = [&](const mqtt::TStatus& status) {
        std::lock_guard lock(mutex);
        // Keeps the first connection; -1 means not connected yet, and a later reconnection does
        // not move the time.
        if (status.State == mqtt::TStatus::Online && onlineNs < 0)
            onlineNs = clock.nsecsElapsed();
        // An empty queue counts only together with Online, so a status sent before the connection
        // cannot end the wait.
        if (status.State == mqtt::TStatus::Online && status.Queued == 0)
            drained = true;
        changed.notify_all();
    };
    mqtt::TMqttClient client(s, sinks);
    // Both baselines are read before Start, so the cost of connecting is part of the result.
    const double ownCpu = ProcessCpuSeconds();
    const double brokerCpu = CpuSecondsOf(broker.Pid());
    clock.start();
    client.Start();
    {
        std::unique_lock lock(mutex);
        // The predicate lets the wait go on after statuses that do not end the run, and returns at
        // once if the queue was drained before the wait began.
        if (!changed.wait_for(lock, std::chrono::minutes(10), [&] { return drained; })) {
            std::fprintf(stderr, "the journal was not acknowledged within 10 minutes\n");
            return 1;
        }
    }
    // The figures are taken before Stop, so that shutting the client down is not measured.
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    const double clientCpu = ProcessCpuSeconds() - ownCpu;
    const double brokerUsed = CpuSecondsOf(broker.Pid()) - brokerCpu;
    client.Stop();
    std::printf("replay: %d records (journal %.1f MB) acknowledged by the broker in %.2f s "
                "(connected after %.2f s): %.0f records/s (goal: at least 5000/s)\n",
                count, static_cast<double>(bytes) / 1e6, seconds,
                static_cast<double>(onlineNs) / 1e9, count / seconds);
    // For 100 000 records, 2 s of processor time are 20 us a record, or 50 000 records/s on one
    // core.
    std::printf("replay: processor time %.2f s in hartpanel's client (%.1f us a record, %.0f "
                "records/s on a core of its own), %.2f s in the broker; load average %s\n",
                clientCpu, clientCpu / count * 1e6, count / clientCpu, brokerUsed,
                qPrintable(LoadAverage()));
    return 0;
}

// Needs the QApplication made in main. The event loop runs on the calling thread, which is the
// thread measured.
int Window(int seconds) {
    QTemporaryDir folder;
    mqtttest::TBroker broker;
    if (!broker.Start()) {
        std::fprintf(stderr, "mosquitto did not start:\n%s\n", qPrintable(broker.Log()));
        return 1;
    }
    QFile ini(QDir(folder.path()).filePath("mqtt.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        return 1;
    ini.write("[broker]\nhost = 127.0.0.1\nport = " + QByteArray::number(broker.Port()) +
              "\nclient_id = bench-hartpanel\n");
    // Closing writes out the buffered text; LoadSettings below reads the folder.
    ini.close();

    TDeviceRegistry registry;
    RegisterAnalyserKinds(registry);
    TAddressManager book(registry);
    std::vector<std::unique_ptr<TMeasStream>> streams;
    for (int device = 0; device < 15; ++device) {
        const mqtt::TReading r = Reading(device);
        // The book gets the kind and serial number that Reading gives for the same device. The
        // stream's index in the vector is the device number, which the timer relies on.
        book.SetItem(device, r.Kind, r.Serial, QString());
        streams.push_back(std::make_unique<TMeasStream>(device));
    }
    mqtt::TPublisher publisher(mqtt::LoadSettings(folder.path()), book);
    TMqttStatusLabel label;
    QObject::connect(&publisher, &mqtt::TPublisher::StatusChanged, &label,
                     [&label](const mqtt::TStatus& status) { label.Show(status); });
    // Waits for the connection before the clocks start, so connecting does not count towards the
    // window thread's time.
    if (!mqtttest::WaitUntil([&] { return publisher.Status().State == mqtt::TStatus::Online; },
                             30000)) {
        std::fprintf(stderr, "no connection: %s\n", qPrintable(publisher.Status().Reason));
        return 1;
    }

    int published = 0;
    QTimer poll;
    // 15 devices a minute: one record every 4 s, the devices in turn.
    poll.setInterval(4000);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const int device = published++ % 15;
        // The record is filled in completely before Publish gets it.
        TMeasItem* record = streams[static_cast<size_t>(device)]->AddRecord();
        const mqtt::TReading r = Reading(device);
        record->Value = r.Value;
        record->UnitKind = r.UnitKind;
        record->Temperature = r.Temperature;
        record->Current = r.Current;
        record->StateText = r.StateText;
        publisher.Publish(*record);
    });
    QElapsedTimer wall;
    const double cpuStart = ThreadCpuSeconds();
    wall.start();
    poll.start();
    QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
    QApplication::exec();
    // 12 ms of processor time in 120 s are 0.01 % of a core.
    const double cpu = ThreadCpuSeconds() - cpuStart;
    const double elapsed = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    std::printf("window: %d records of 15 devices in %.0f s, window thread %.1f ms of processor "
                "time: %.4f %% of one core (goal: below 0.2 %%); status bar: %s, in queue %lld\n",
                published, elapsed, cpu * 1000, cpu / elapsed * 100, qPrintable(label.text()),
                static_cast<long long>(publisher.Status().Queued));
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    int records = 100000;
    int seconds = 120;
    bool replay = true, window = true;
    const QStringList args = app.arguments().mid(1);
    // Without arguments both measurements run; otherwise just those named.
    if (!args.isEmpty()) {
        replay = args.contains("replay");
        window = args.contains("window");
    }
    // A number counts when it directly follows its mode. In "replay window 60" the word after
    // replay converts to 0, so the record count keeps its default and the window lasts 60 s.
    for (qsizetype i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "replay" && args[i + 1].toInt() > 0)
            records = args[i + 1].toInt();
        if (args[i] == "window" && args[i + 1].toInt() > 0)
            seconds = args[i + 1].toInt();
    }
    // A failed replay does not keep the window measurement from running; the exit code is nonzero
    // if either fails.
    int rc = 0;
    if (replay)
        rc |= Replay(records);
    if (window)
        rc |= Window(seconds);
    return rc;
}
