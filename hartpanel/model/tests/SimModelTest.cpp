// The measurement model with the real engine over a pseudo-terminal against the analyser
// simulator: a poll whose device status asks for the additional status runs the nested
// command 48 exchange on the line, and a silent analyser gives one failure record.
#include "AddressManager.h"
#include "DataCore.h"
#include "DeviceKinds.h"
#include "DeviceRegistry.h"
#include "ModelFixture.h"
#include "Project.h"
#include "QtPrint.h"
#include "SimFixture.h"

namespace {

class SimModel : public testing::Test {
protected:
    SimModel() : book(registry) {
        TestApplication();
        RegisterAnalyserKinds(registry);
        book.SetItem(3, QStringLiteral("ЛМ-310"), QStringLiteral("0A1B2C"), QString());
        book.SetItem(5, QStringLiteral("ЛМ-320"), QStringLiteral("0A1B2D"), QString());
        TDataManagerOptions o;
        o.AnswerTimeLimit = 600;
        o.SendPause = 10;
        o.OpenPause = 0;
        const QString port = QString::fromStdString(sim.PortPath());
        o.PortName = [port](int) { return port; };
        engine = std::make_unique<TDataManager>(o);
        engine->SetAddressManager(&book);
        project = std::make_unique<TProject>(*engine, book);
        engine->AddObserver(project.get());
        project->FindOrCreateStream(3);
        project->FindOrCreateStream(5);
    }

    static lmsim::SimConfig Config() {
        lmsim::SimConfig c;
        c.analysers = {"ЛМ-310:0A1B2C:1", "ЛМ-320:0A1B2D:2"};
        return c;
    }

    lmsim::SimProcess sim{Config()};
    TDeviceRegistry registry;
    TAddressManager book;
    std::unique_ptr<TDataManager> engine;
    std::unique_ptr<TProject> project;
};

TEST_F(SimModel, PollWithAdditionalStatusAsksCommand48) {
    ASSERT_EQ(sim.Control("fault 0A1B2C status 0 0x81 5"), "ok");
    ASSERT_TRUE(engine->Request(3, 3, nullptr, 0, 8));
    ASSERT_EQ(project->FindStream(3)->RecordCount(), 1);
    const TMeasItem& r = *project->FindStream(3)->RecordByIndex(0);
    EXPECT_EQ(r.Status, 0x8100);
    EXPECT_EQ(r.StateText, "Ei выходит за пределы допустимого значения;pH ниже 9,5");
    EXPECT_EQ(r.UnitKind, 0);
    const auto requests = sim.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // Command 48 to the same analyser, no data: 82^3E^01^0A^1B^2C^30^00 = B0 (python3).
    EXPECT_EQ(requests[1], (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x82, 0x3E,
                                                 0x01, 0x0A, 0x1B, 0x2C, 0x30, 0x00, 0xB0}));
}

TEST_F(SimModel, DeviceStatusInTheCommand48AnswerGivesTheFallback) {
    ASSERT_EQ(sim.Control("fault 0A1B2C status 0 0x81"), "ok");
    ASSERT_TRUE(engine->Request(3, 3, nullptr, 0, 8));
    ASSERT_EQ(project->FindStream(3)->RecordCount(), 1);
    EXPECT_EQ(project->FindStream(3)->RecordByIndex(0)->StateText,
              "Первичная переменная вышла за предел ограничения");
}

TEST_F(SimModel, SilentAnalyserGivesOneFailureRecord) {
    ASSERT_EQ(sim.Control("fault 0A1B2D silent"), "ok");
    EXPECT_FALSE(engine->Request(3, 5, nullptr, 0, 3));
    ASSERT_EQ(project->FindStream(5)->RecordCount(), 1);
    EXPECT_EQ(project->FindStream(5)->RecordByIndex(0)->Status, 0xFFFF);
    EXPECT_EQ(project->FindStream(3)->RecordCount(), 0);
    // The other analyser still answers; a plain poll asks nothing more.
    sim.Clear();
    ASSERT_TRUE(engine->Request(3, 3, nullptr, 0, 8));
    EXPECT_EQ(project->FindStream(3)->RecordByIndex(0)->StateText, "Нет ошибок");
    EXPECT_EQ(sim.Requests().size(), 1u);
}

} // namespace
