// The exchange thread over the real serial component, on a pseudo-terminal of the test's own:
// a line that goes away just before a request is written, and the reopening after it.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QThread>

#include <mutex>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using namespace probetest;

namespace {

constexpr int kTimeoutMs = 1000;

// The far end of a line: the test holds the master side, the program opens the slave.
class PtyLine {
public:
    PtyLine() {
        char name[128] = {};
        termios raw{};
        cfmakeraw(&raw);
        if (openpty(&master_, &slave_, name, &raw, nullptr) == 0)
            path_ = QString::fromLatin1(name);
    }
    // The test keeps a slave side open too, so the master never sees a line without a user.
    ~PtyLine() {
        Close();
        if (slave_ >= 0)
            ::close(slave_);
    }
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    const QString& Path() const { return path_; }
    bool Valid() const { return master_ >= 0; }
    // The line goes away, as when a USB adapter is unplugged.
    void Close() {
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }
    // What the program wrote, up to 100 ms of silence after the first byte.
    QByteArray ReadRequest(int ms = 5000) {
        QByteArray got;
        for (int waited = 0; waited < ms;) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0 && (p.revents & POLLIN)) {
                char buf[256];
                const ssize_t n = ::read(master_, buf, sizeof buf);
                if (n > 0)
                    got.append(buf, n);
                continue;
            }
            waited += 100;
            if (!got.isEmpty())
                break;
        }
        return got;
    }
    void Write(const QByteArray& bytes) {
        ASSERT_EQ(::write(master_, bytes.constData(), static_cast<size_t>(bytes.size())),
                  bytes.size());
    }

private:
    int master_ = -1;
    int slave_ = -1;
    QString path_;
};

// The serial component as the program uses it, opened on the test's line of the moment; it can
// make the line go away right before a frame is handed to the component.
struct LineControl {
    std::mutex mutex;
    QString path;
    PtyLine* dropBeforeSend = nullptr;
};

class ControlledPort : public THartPort {
public:
    explicit ControlledPort(LineControl& control) : control_(control), inner_(CreateComm32Port()) {
        inner_->OnData = [this](const QByteArray& block) {
            if (OnData)
                OnData(block);
        };
        inner_->OnHangup = [this] {
            if (OnHangup)
                OnHangup();
        };
    }
    void SetPortName(const QString&) override {}
    void Open() override {
        {
            std::lock_guard guard(control_.mutex);
            inner_->SetPortName(control_.path);
        }
        inner_->Open();
    }
    void Close() override { inner_->Close(); }
    bool Send(const QByteArray& frame) override {
        {
            std::lock_guard guard(control_.mutex);
            if (control_.dropBeforeSend)
                std::exchange(control_.dropBeforeSend, nullptr)->Close();
        }
        return inner_->Send(frame);
    }

private:
    LineControl& control_;
    std::unique_ptr<THartPort> inner_;
};

TEST(SerialLine, WriteOnADeadLineIsReportedAndTheNextSendReopens) {
    QtApp();
    PinRussian();
    RecordingObserver::Clear();
    TestApp t;
    LineControl control;
    PtyLine first;
    ASSERT_TRUE(first.Valid());
    control.path = first.Path();
    RecordingObserver recorder;
    TDataManager manager(
        *t.app, [&control] { return std::make_unique<ControlledPort>(control); }, kTimeoutMs);
    manager.AddObserver(recorder);
    const TDeviceAddress polling0{true, {0, 0, 0, 0, 0}};

    // A first exchange on the live line.
    std::thread answer([&] {
        if (first.ReadRequest() == QByteArray::fromHex("FFFFFFFFFFFF0200000002"))
            first.Write(QByteArray::fromHex("FF 06 00 00 02 0000 04"));
    });
    manager.Send(0, polling0, 0, nullptr);
    answer.join();
    ASSERT_TRUE(RecordingObserver::Events().value(1).startsWith(QStringLiteral("answer")))
        << RecordingObserver::Events().join(QLatin1Char('|')).toStdString();

    // The line goes away as the next request is handed over: the component refuses it, the
    // console says so, and nothing counts as sent.
    {
        std::lock_guard guard(control.mutex);
        control.dropBeforeSend = &first;
    }
    RecordingObserver::Clear();
    manager.Send(0, polling0, 0, nullptr);
    EXPECT_TRUE(
        t.out.Text().endsWith(QStringLiteral("Ошибка: Не удалось записать данные в порт\n")))
        << t.out.Text().toStdString();
    for (int i = 0; i < 500 && !RecordingObserver::Events().contains(QStringLiteral("rejected"));
         ++i)
        QThread::msleep(10);
    EXPECT_EQ(RecordingObserver::Events(), QStringList({QStringLiteral("rejected")}));

    // The line is back under another name: the next send reopens the port on it.
    PtyLine second;
    ASSERT_TRUE(second.Valid());
    {
        std::lock_guard guard(control.mutex);
        control.path = second.Path();
    }
    RecordingObserver::Clear();
    std::thread answerAgain([&] {
        if (second.ReadRequest() == QByteArray::fromHex("FFFFFFFFFFFF0200000002"))
            second.Write(QByteArray::fromHex("FF 06 00 00 02 0000 04"));
    });
    manager.Send(0, polling0, 0, nullptr);
    answerAgain.join();
    const QStringList events = RecordingObserver::Events();
    ASSERT_EQ(events.size(), 2) << events.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(events[1].startsWith(QStringLiteral("answer")));
}

} // namespace
