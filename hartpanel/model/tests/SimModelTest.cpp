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

#include <functional>
#include <string>
#include <vector>

namespace {

// Frames as upper-case hexadecimal text.
std::vector<std::string> Hex(const std::vector<std::vector<uint8_t>>& frames) {
    std::vector<std::string> out;
    for (const auto& f : frames)
        out.push_back(
            QByteArray(reinterpret_cast<const char*>(f.data()), static_cast<qsizetype>(f.size()))
                .toHex()
                .toUpper()
                .toStdString());
    return out;
}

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

// Hands every answer to a function; the tests register it before the model.
class TOnAnswer : public IDataObserver {
public:
    explicit TOnAnswer(std::function<void(const THartAnswer&)> call) : call_(std::move(call)) {}
    void AnswerReceived(const THartAnswer& a) override { call_(a); }
    void LinkError() override {}
    void AnswerTimeout() override {}

private:
    std::function<void(const THartAnswer&)> call_;
};

// The model's read of one analyser's additional status runs the event loop; a poll of the
// other analyser started meanwhile is answered and handled inside that wait, and each record
// gets the text of its own analyser's answer, one command 48 exchange each.
TEST_F(SimModel, AnswerHandledDuringTheReadGetsItsOwnAdditionalStatus) {
    ASSERT_EQ(sim.Control("fault 0A1B2C status 0 0x81 5"), "ok");
    ASSERT_EQ(sim.Control("fault 0A1B2D status 0 0x82 0x30"), "ok");
    bool nested = false;
    TOnAnswer first([&](const THartAnswer& a) {
        if (a.Command == 3 && a.Address[4] == 0x2C)
            QTimer::singleShot(0, engine.get(),
                               [&] { nested = engine->Request(3, 5, nullptr, 0, 8); });
    });
    engine->RemoveObserver(project.get());
    engine->AddObserver(&first);
    engine->AddObserver(project.get());
    ASSERT_TRUE(engine->Request(3, 3, nullptr, 0, 8));
    engine->RemoveObserver(&first);
    EXPECT_TRUE(nested);
    EXPECT_EQ(Hex(sim.Requests()), (std::vector<std::string>{
                                       "FFFFFFFFFFFF823E010A1B2C030083",
                                       "FFFFFFFFFFFF823E010A1B2C3000B0",
                                       "FFFFFFFFFFFF823E010A1B2D030082",
                                       "FFFFFFFFFFFF823E010A1B2D3000B1",
                                   }));
    ASSERT_EQ(project->FindStream(3)->RecordCount(), 1);
    EXPECT_EQ(project->FindStream(3)->RecordByIndex(0)->StateText,
              "Ei выходит за пределы допустимого значения;pH ниже 9,5");
    ASSERT_EQ(project->FindStream(5)->RecordCount(), 1);
    EXPECT_EQ(project->FindStream(5)->RecordByIndex(0)->Status, 0x8200);
    EXPECT_EQ(project->FindStream(5)->RecordByIndex(0)->StateText,
              "Ошибка при измерении pNa (cNa);Сопротивление Na электрода выходит за пределы "
              "ограничения");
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
