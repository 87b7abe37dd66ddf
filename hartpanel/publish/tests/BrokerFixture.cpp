/*
 * Gives the tests a real mosquitto broker, a subscriber and certificates. TBroker writes a
 * configuration into its own folder, runs the broker as a child process and waits until its port
 * accepts connections; it can be stopped and started again on the same port. TSubscriber collects
 * messages on the library's thread under a mutex, and the test thread waits for them on a
 * condition variable. WaitUntil serves conditions that depend on Qt events instead, as it runs the
 * event loop while it waits.
 */
#include "BrokerFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <mosquitto.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mqtttest {

namespace {

// Tries a plain TCP connection to the loopback address and closes it at once; success means that
// something is listening on the port.
bool Accepts(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(s);
    return ok;
}

void InitLibrary() {
    // The library has to be initialised before its other calls, and the flag keeps this to one
    // time however many subscribers are made.
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

} // namespace

// An empty string means the broker is there; otherwise the text says what to install.
QString MissingBroker() {
    if (!QFile::exists(QString::fromLatin1(kMosquitto)))
        return QStringLiteral("%1 is not installed (Debian package mosquitto; the README's "
                              "./run-tests.sh installs it)")
            .arg(QString::fromLatin1(kMosquitto));
    return {};
}

// Binds to port 0, which makes the system choose a free port, and reads the choice back with
// getsockname. The socket is closed before returning so that the broker can bind the port itself.
int FreeTcpPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(s);
    return ntohs(addr.sin_port);
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so even a timeout of 0 gives it one try.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // Delivers queued calls and signals to objects of this thread; without it a condition fed
        // by them would never come true. The short sleep after it keeps the loop from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

// --- TBroker -----------------------------------------------------------------------------

TBroker::TBroker(TBrokerOptions options) : options_(std::move(options)), port_(FreeTcpPort()) {}

TBroker::~TBroker() {
    Stop();
}

// Returns true only once the port accepts a connection. The port and folder belong to the object,
// so a later Start finds the same address and the stored data of the earlier run.
bool TBroker::Start() {
    if (Running())
        return true;
    QStringList conf;
    conf << QStringLiteral("listener %1 127.0.0.1").arg(port_);
    // With a certificate the listener speaks TLS; without one it is plain TCP.
    if (!options_.CertFile.isEmpty())
        conf << QStringLiteral("certfile %1").arg(options_.CertFile)
             << QStringLiteral("keyfile %1").arg(options_.KeyFile);
    if (options_.PasswordFile.isEmpty())
        conf << QStringLiteral("allow_anonymous true");
    else
        conf << QStringLiteral("allow_anonymous false")
             << QStringLiteral("password_file %1").arg(options_.PasswordFile);
    // The location ends with a slash because mosquitto puts it straight before the file name. A
    // limit of 0 means no limit, so the broker does not drop queued messages on account of their
    // number.
    conf << QStringLiteral("persistence %1").arg(options_.Persistence ? "true" : "false")
         << QStringLiteral("persistence_location %1/").arg(folder_.path())
         << QStringLiteral("max_queued_messages 0") << QStringLiteral("max_inflight_messages 0")
         << QStringLiteral("log_dest stderr") << QStringLiteral("log_type error")
         << QStringLiteral("log_type warning") << QStringLiteral("log_type notice");
    // Run as root (these machines), mosquitto would change to its own user, which cannot
    // read the test's files.
    if (::geteuid() == 0)
        conf << QStringLiteral("user root");
    const QString confPath = folder_.filePath(QStringLiteral("mosquitto.conf"));
    QFile file(confPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(conf.join(QLatin1Char('\n')).toUtf8() + '\n');
    // Closing flushes the configuration to the disk before the broker reads it.
    file.close();

    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::MergedChannels);
    // Appending keeps the log of earlier runs when the broker is restarted. Merged channels bring
    // in stderr, where the configuration sends the log.
    process_->setStandardOutputFile(folder_.filePath(QStringLiteral("mosquitto.log")),
                                    QIODevice::Append);
    process_->start(QString::fromLatin1(kMosquitto), {QStringLiteral("-c"), confPath});
    if (!process_->waitForStarted(10000))
        return false;
    // A started process is not yet listening, so the port is polled every 20 ms for up to 20
    // seconds.
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        if (Accepts(port_))
            return true;
        if (process_->state() == QProcess::NotRunning)
            return false;
        QThread::msleep(20);
    }
    return false;
}

// SIGTERM lets the broker shut down in order and save its persistent data; it is killed only if it
// has not ended after 20 seconds.
void TBroker::Stop() {
    if (!process_)
        return;
    if (process_->state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(process_->processId()), SIGTERM);
        if (!process_->waitForFinished(20000)) {
            process_->kill();
            process_->waitForFinished(5000);
        }
    }
    // Dropping the process lets the next Start create a new one.
    process_.reset();
}

bool TBroker::Running() const {
    return process_ && process_->state() != QProcess::NotRunning;
}

qint64 TBroker::Pid() const {
    return Running() ? process_->processId() : -1;
}

// Covers the runs since the object was made; empty when the log cannot be opened.
QString TBroker::Log() const {
    QFile file(folder_.filePath(QStringLiteral("mosquitto.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// --- TSubscriber -------------------------------------------------------------------------

TSubscriber::TSubscriber(int port, const QByteArray& topic, const QByteArray& clientId)
    : topic_(topic) {
    InitLibrary();
    // Without an id the library makes up one and the session is clean. With an id it is not clean,
    // so the broker keeps the subscription and queues messages while this client is away.
    mosq_ = mosquitto_new(clientId.isEmpty() ? nullptr : clientId.constData(), clientId.isEmpty(),
                          this);
    mosquitto_connect_callback_set(mosq_, OnConnect);
    mosquitto_subscribe_callback_set(mosq_, OnSubscribe);
    mosquitto_message_callback_set(mosq_, OnMessage);
    // Retries after a constant second, so the subscriber is soon back after a broker restart.
    mosquitto_reconnect_delay_set(mosq_, 1, 1, false);
    // The connection is made by the loop thread started next, so the callbacks set above are in
    // place before the first event.
    mosquitto_connect_async(mosq_, "127.0.0.1", port, 30);
    mosquitto_loop_start(mosq_);
}

TSubscriber::~TSubscriber() {
    // Disconnecting comes first, because loop_stop without force waits for the thread to end by
    // itself. Only then can the handle be destroyed.
    mosquitto_disconnect(mosq_);
    mosquitto_loop_stop(mosq_, false);
    mosquitto_destroy(mosq_);
}

void TSubscriber::OnConnect(mosquitto* mosq, void* obj, int rc) {
    auto* self = static_cast<TSubscriber*>(obj);
    // Subscribing here rather than once in the constructor renews the subscription after each
    // reconnection.
    if (rc == 0)
        mosquitto_subscribe(mosq, nullptr, self->topic_.constData(), 1);
}

void TSubscriber::OnSubscribe(mosquitto*, void* obj, int, int, const int*) {
    auto* self = static_cast<TSubscriber*>(obj);
    // Callbacks run on the library's thread, so the state shared with the waiting test is changed
    // under the mutex.
    std::lock_guard lock(self->mutex_);
    self->subscribed_ = true;
    self->changed_.notify_all();
}

void TSubscriber::OnMessage(mosquitto*, void* obj, const mosquitto_message* message) {
    auto* self = static_cast<TSubscriber*>(obj);
    TMessage m;
    // Topic and payload are copied because the library frees the message after the callback. The
    // payload is taken by its length, as it need not end with a zero.
    m.Topic = QByteArray(message->topic);
    m.Payload = QByteArray(static_cast<const char*>(message->payload), message->payloadlen);
    m.Retained = message->retain;
    std::lock_guard lock(self->mutex_);
    self->messages_.push_back(std::move(m));
    self->changed_.notify_all();
}

bool TSubscriber::WaitSubscribed(int timeoutMs) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [this] { return subscribed_; });
}

std::vector<TMessage> TSubscriber::Messages() const {
    // Returns a copy, so the caller can go through it while new messages arrive.
    std::lock_guard lock(mutex_);
    return messages_;
}

std::vector<TMessage> TSubscriber::Messages(const QByteArray& topic) const {
    std::vector<TMessage> out;
    // The loop runs over the temporary copy, so moving messages out of it leaves messages_
    // untouched.
    for (TMessage& m : Messages())
        if (m.Topic == topic)
            out.push_back(std::move(m));
    return out;
}

size_t TSubscriber::Count(const QByteArray& topic) const {
    return Messages(topic).size();
}

bool TSubscriber::WaitFor(const std::function<bool(const std::vector<TMessage>&)>& done,
                          int timeoutMs) const {
    std::unique_lock lock(mutex_);
    // The predicate runs with mutex_ held, so it must look at its argument and not call Messages()
    // or Count(), which would lock again. Messages that came before the call count too.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return done(messages_); });
}

// --- certificates ------------------------------------------------------------------------

bool MakeCertificates(const QString& folder, const QString& name, QString& error) {
    const QDir dir(folder);
    // Runs openssl inside the folder, which is why the file names below are relative. On failure
    // the error gets the arguments and the tool's output.
    auto run = [&](const QStringList& args) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setWorkingDirectory(folder);
        p.start(QStringLiteral("openssl"), args);
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit ||
            p.exitCode() != 0) {
            error = QStringLiteral("openssl %1: %2")
                        .arg(args.join(QLatin1Char(' ')), QString::fromUtf8(p.readAll()));
            return false;
        }
        return true;
    };
    QFile ext(dir.filePath(QStringLiteral("server.ext")));
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    // Names both the host and the address, so a client can verify the certificate whether it
    // connects to localhost or 127.0.0.1.
    ext.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n");
    ext.close();
    const QStringList ec = {QStringLiteral("-newkey"), QStringLiteral("ec"),
                            QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256")};
    // The order matters: the authority's certificate and key, then the server's key and request,
    // then the request signed by that authority. A failed step stops the chain. With -nodes the
    // keys have no passphrase, so the broker can start without a prompt.
    return run(QStringList{"req", "-x509", "-nodes", "-days", "2", "-subj", "/CN=" + name,
                           "-keyout", "ca.key", "-out", "ca.crt"} +
               ec) &&
           run(QStringList{"req", "-nodes", "-subj", "/CN=localhost", "-keyout", "server.key",
                           "-out", "server.csr"} +
               ec) &&
           run({"x509", "-req", "-days", "2", "-in", "server.csr", "-CA", "ca.crt", "-CAkey",
                "ca.key", "-CAcreateserial", "-extfile", "server.ext", "-out", "server.crt"});
}

} // namespace mqtttest
