// A real MQTT broker for tests and benchmarks: Debian's mosquitto started on a free loopback
// port with a generated configuration in a temporary folder, stopped (and restarted on the
// same port) on request; and a subscriber that records every message it receives.
//
//     mqtttest::TBroker broker;          // not started yet
//     ASSERT_TRUE(broker.Start()) << broker.Log();
//     mqtttest::TSubscriber sub(broker.Port(), "lm3/#");
//     sub.WaitFor([&] { return sub.Count() >= 2; });
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QProcess;
struct mosquitto;
struct mosquitto_message;

namespace mqtttest {

inline constexpr char kMosquitto[] = "/usr/sbin/mosquitto";

// Why broker tests cannot run here (mosquitto is not installed), or empty.
QString MissingBroker();

// A loopback TCP port nobody listens on right now.
int FreeTcpPort();

// Runs the event loop of this thread until `done` holds or `timeoutMs` passes.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 60000);

struct TBrokerOptions {
    // Keeps retained messages and persistent sessions across a restart.
    bool Persistence = false;
    // TLS listener: certificate, key and the CA file clients must trust (empty: plain).
    QString CertFile, KeyFile;
    // A password file made with mosquitto_passwd; anonymous clients are refused then.
    QString PasswordFile;
};

class TBroker {
public:
    explicit TBroker(TBrokerOptions options = {});
    ~TBroker();
    TBroker(const TBroker&) = delete;
    TBroker& operator=(const TBroker&) = delete;

    // Starts mosquitto and waits until it accepts connections; false when it does not.
    bool Start();
    // Ends it (SIGTERM, so a persistent broker saves its state) and waits.
    void Stop();
    bool Running() const;
    int Port() const { return port_; }
    qint64 Pid() const;
    // The broker's own log, for failure messages.
    QString Log() const;
    QString Folder() const { return folder_.path(); }

private:
    TBrokerOptions options_;
    QTemporaryDir folder_;
    int port_;
    std::unique_ptr<QProcess> process_;
};

struct TMessage {
    QByteArray Topic;
    QByteArray Payload;
    bool Retained = false;
};

// A QoS 1 subscriber on its own libmosquitto thread. With a client id it keeps a persistent
// session, so the broker (with persistence) queues messages for it while it is away.
class TSubscriber {
public:
    TSubscriber(int port, const QByteArray& topic, const QByteArray& clientId = {});
    ~TSubscriber();
    TSubscriber(const TSubscriber&) = delete;
    TSubscriber& operator=(const TSubscriber&) = delete;

    // True once the subscription was acknowledged.
    bool WaitSubscribed(int timeoutMs = 30000);
    std::vector<TMessage> Messages() const;
    std::vector<TMessage> Messages(const QByteArray& topic) const;
    size_t Count(const QByteArray& topic) const;
    // Waits (without an event loop) until `done` holds over the messages received.
    bool WaitFor(const std::function<bool(const std::vector<TMessage>&)>& done,
                 int timeoutMs = 60000) const;

private:
    static void OnConnect(mosquitto*, void*, int);
    static void OnSubscribe(mosquitto*, void*, int, int, const int*);
    static void OnMessage(mosquitto*, void*, const mosquitto_message*);

    QByteArray topic_;
    mosquitto* mosq_ = nullptr;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<TMessage> messages_;
    bool subscribed_ = false;
};

// A throwaway certificate authority and a server certificate for 127.0.0.1 and localhost,
// made with openssl in `folder`: ca.crt, server.crt, server.key (and ca.key). False with
// `error` when openssl fails.
bool MakeCertificates(const QString& folder, const QString& name, QString& error);

} // namespace mqtttest
