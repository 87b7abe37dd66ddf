// Start-up and shut-down order of the shared objects.
#include "AppObjects.h"
#include "Comm32.h"
#include "DeviceKinds.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Names in the order of destruction. It lives outside the observers because it is read after they
// are gone.
std::vector<std::string> gFreed;

// Leaves its name in gFreed when destroyed; the callbacks are empty because these tests run no
// exchange.
struct NamedObserver : IDataObserver {
    explicit NamedObserver(std::string n) : name(std::move(n)) {}
    ~NamedObserver() override { gFreed.push_back(name); }
    void AnswerReceived(const THartAnswer&) override {}
    void LinkError() override {}
    void AnswerTimeout() override {}
    std::string name;
};

// Supplies a pseudo-terminal as a port that really opens, and the application object that Qt's
// events need.
class AppObjectsTest : public testing::Test {
protected:
    void SetUp() override {
        gFreed.clear();
        char name[128] = {};
        // The name of the slave side serves as the port's path. Both ends stay open until
        // TearDown, so the line does not hang up during a test.
        ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
        path = QString::fromLocal8Bit(name);
    }
    void TearDown() override {
        ::close(slave);
        ::close(master);
    }

    int argc = 1;
    char arg0[8] = "test";
    char* argv[1] = {arg0};
    // QCoreApplication keeps references to argc and argv, so both are members declared before it
    // and outlive it.
    QCoreApplication app{argc, argv};
    int master = -1;
    int slave = -1;
    QString path;
};

// Follows the whole life in order: link layer, project, view manager, shutdown.
TEST_F(AppObjectsTest, StartUpOpensPortOneAndRegistersInOrder) {
    TAppObjects objects;
    TDataManagerOptions o;
    std::vector<int> asked;
    o.PortName = [&](int n) {
        asked.push_back(n);
        return path;
    };
    objects.CreateLinkLayer(o);
    // The name is asked for exactly once, and for port 1.
    EXPECT_EQ(asked, std::vector<int>{1});
    EXPECT_TRUE(objects.DataManager->Comm().IsOpen());
    ASSERT_TRUE(objects.TaskList && objects.Registry && objects.AddressBook);
    // The link layer comes with an empty registry; the two kinds are there only once the project
    // and the view manager are attached, ЛМ-310 first.
    EXPECT_EQ(objects.Registry->Count(), 0);
    EXPECT_EQ(objects.AddressBook->Count(), 0);

    objects.AttachProject(std::make_unique<NamedObserver>("project"));
    objects.AttachViewManager(std::make_unique<NamedObserver>("view"));
    ASSERT_EQ(objects.Registry->Count(), 2);
    EXPECT_EQ(objects.Registry->Items(0), TDevice_LM_310::Class());
    EXPECT_EQ(objects.Registry->Items(1), TDevice_LM_320::Class());

    // Requests by device number go through the shared address book.
    objects.AddressBook->SetItem(1, QStringLiteral("ЛМ-310"), QStringLiteral("0A1B2C"), QString());
    // The class is found only if the book looks in the same registry that the kinds were put into.
    EXPECT_EQ(objects.AddressBook->FindItem(1)->DeviceClass, TDevice_LM_310::Class());

    objects.Shutdown();
    // Shutdown frees in the reverse order of attaching: the view manager goes before the project.
    EXPECT_EQ(gFreed, (std::vector<std::string>{"view", "project"}));
    EXPECT_FALSE(objects.DataManager);
    objects.Shutdown(); // twice is harmless
}

// The exception must reach the caller and leave all four pointers empty, with no half-built link
// layer behind it.
TEST_F(AppObjectsTest, PortThatDoesNotOpenEndsStartUpWithNothingCreated) {
    TAppObjects objects;
    TDataManagerOptions o;
    o.PortName = [](int) { return QStringLiteral("/nonexistent/COM1"); };
    try {
        objects.CreateLinkLayer(o);
        FAIL() << "opened a missing port";
    } catch (const ECommsError& e) {
        // The message has two lines: a fixed heading, then the port name and the reason. The
        // reason's wording depends on the system, so only the start of the second line is
        // compared. value() gives an empty string for a missing line, which makes the check fail
        // instead of reading past the list.
        const QStringList lines = e.Message().split(QLatin1Char('\n'));
        EXPECT_EQ(lines.value(0), QStringLiteral("Ошибка открытия порта"));
        EXPECT_TRUE(lines.value(1).startsWith(QStringLiteral("/nonexistent/COM1: ")))
            << e.Message().toStdString();
    }
    EXPECT_FALSE(objects.DataManager);
    EXPECT_FALSE(objects.TaskList);
    EXPECT_FALSE(objects.Registry);
    EXPECT_FALSE(objects.AddressBook);
}

} // namespace
