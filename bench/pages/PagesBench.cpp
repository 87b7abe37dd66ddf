// Wall time of "Опросить" on an ЛМ-320 against the simulator paced at the real line speed,
// with the program's own pause (100 ms) and time limit (2000 ms), and the line-time bound of
// the same ten exchanges: per exchange the pause before the frame, the request and the answer
// at 11 bits a character and 1200 bit/s, the simulator's turnaround (20 ms) and the reader's
// 150 ms of silence that ends a chunk. Goal: within 10 % of the bound.
//
// A second round runs the same sequence on an analyser whose every answer carries device
// status 0x81, so that every answer's status icons need its additional status (command 48).
// Its bound adds one command 48 exchange per answer. Goal: within 5 % of that bound.
// Usage: pages_bench [runs]
#include "AddressManager.h"
#include "CommandSet.h"
#include "DataCore.h"
#include "DeviceKinds.h"
#include "ModePages.h"
#include "PageSequences.h"
#include "Project.h"
#include "ResponseText.h"
#include "SettingsPage.h"
#include "SimFixture.h"
#include "StatusIcon.h"
#include "ViewManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>

namespace {

constexpr double kMsPerByte = 11.0 * 1000.0 / 1200.0;
constexpr double kPauseMs = 100;     // the engine's pause before every frame
constexpr double kTurnaroundMs = 20; // lmsim's paced turnaround
constexpr double kSilenceMs = 150;   // ReadInterval: silence that ends a chunk
constexpr int kRequestPreambles = 6;
constexpr int kAnswerPreambles = 5;             // what lmsim sends
constexpr int kAdditionalStatusByteCount = 8;   // lmsim's command 48 answer: 6 data bytes
constexpr uint8_t kAdditionalStatusBits = 0x05; // what the simulated analyser reports

// Line time of one exchange: pause, request and answer frames, turnaround and silence. A
// pseudo-terminal does not pace what the program writes (only lmsim paces its answers), so
// without the request frames the bound is what the simulator can reach at best.
double ExchangeMs(int requestDataBytes, int answerByteCount, bool withRequests) {
    const int requestBytes = kRequestPreambles + 1 + 5 + 1 + 1 + requestDataBytes + 1;
    const int answerBytes = kAnswerPreambles + 1 + 5 + 1 + 1 + answerByteCount + 1;
    return kPauseMs + ((withRequests ? requestBytes : 0) + answerBytes) * kMsPerByte +
           kTurnaroundMs + kSilenceMs;
}

// Line time of the read sequence, with one command 48 exchange after every answer when
// `additionalStatus` is set.
double BoundMs(bool withRequests, bool additionalStatus) {
    double total = 0;
    for (const pages::TStep& step : pages::SettingsReadSequence(true)) {
        const auto& request = std::get<pages::TRequestStep>(step).Request;
        const int byteCount = lmcmd::AnswerByteCount(request.Command).value_or(2);
        total += ExchangeMs(static_cast<int>(request.Data.size()), byteCount, withRequests);
        if (additionalStatus)
            total += ExchangeMs(0, kAdditionalStatusByteCount, withRequests);
    }
    return total;
}

struct TScenario {
    const char* Name;
    std::string Fault; // lmsim fault of the analyser, "none" for a healthy one
    bool AdditionalStatus;
    double Goal; // highest ratio to the pseudo-terminal bound
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    lmsim::SimConfig config;
    config.analysers = {"ЛМ-320:0A1B2D:1"};
    config.fast = false;
    lmsim::SimProcess sim(config);

    TDeviceRegistry registry;
    RegisterAnalyserKinds(registry);
    TAddressManager book(registry);
    book.SetItem(0, QStringLiteral("ЛМ-320"), QStringLiteral("0A1B2D"), QString());
    TDataManagerOptions options; // the program's pause and time limit
    options.PortName = [&sim](int) { return QString::fromStdString(sim.PortPath()); };
    TDataManager dataManager(options);
    dataManager.SetAddressManager(&book);
    TProject project(dataManager, book);
    TViewManager view(dataManager, book, project);
    dataManager.AddObserver(&project);
    dataManager.AddObserver(&view);
    project.FindOrCreateStream(0);

    QWidget controlHost, settingsHost;
    TModePagesLinks links;
    links.DataManager = &dataManager;
    links.Addresses = &book;
    links.Project = &project;
    links.ViewManager = &view;
    links.CurrentDevice = [] { return 0; };
    TModePages pages(links, &controlHost, &settingsHost);
    view.Attach(
        &pages, [] { return 0; }, nullptr);
    pages.ShowStoredSettings();

    const QString bitTexts = AdditionalStatusText(TDevice_LM_320::Class(), kAdditionalStatusBits);
    const TScenario scenarios[] = {
        {"healthy analyser", "none", false, 1.10},
        {"every answer with device status 0x81",
         "status 0 0x81 " + std::to_string(kAdditionalStatusBits), true, 1.05},
    };
    bool met = true;
    for (const TScenario& scenario : scenarios) {
        if (sim.Control("fault 0A1B2D " + scenario.Fault) != "ok") {
            std::fprintf(stderr, "lmsim refused the fault \"%s\"\n", scenario.Fault.c_str());
            return 2;
        }
        const double lineBound = BoundMs(true, scenario.AdditionalStatus);
        const double bound = BoundMs(false, scenario.AdditionalStatus);
        std::printf("\"Опросить\" on ЛМ-320, %s, paced simulator, %d runs\n", scenario.Name, runs);
        if (scenario.AdditionalStatus)
            std::printf("bounds count one command 48 exchange after each of the ten answers\n");
        std::printf("line-time bound on a real line (requests paced too): %.0f ms\n", lineBound);
        std::printf("line-time bound over the pseudo-terminal (answers paced): %.0f ms\n", bound);
        double worst = 0;
        for (int i = 0; i < runs; ++i) {
            sim.Clear();
            QElapsedTimer timer;
            timer.start();
            pages.btSettingsRefreshClick();
            const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
            const auto frames = sim.Requests();
            int additional = 0;
            for (const auto& frame : frames) // command byte after FF.. 82 and the address
                additional += frame.size() > 13 && frame[12] == lmcmd::kReadAdditionalStatus;
            int answered = 0, withTexts = 0;
            for (TStatusIcon* icon : pages.Settings->Icons()) {
                answered += icon->Shown() != TStatusIcon::Picture::NoAnswer &&
                            icon->Shown() != TStatusIcon::Picture::None;
                withTexts += icon->toolTip() == bitTexts;
            }
            std::printf("run %d: %.0f ms, ratio %.3f (real line's bound: %.3f), %zu frames (%d of "
                        "them command 48), %d of 14 icons answered",
                        i + 1, ms, ms / bound, ms / lineBound, frames.size(), additional, answered);
            if (scenario.AdditionalStatus)
                std::printf(", %d hints with the bit texts", withTexts);
            std::printf("\n");
            worst = std::max(worst, ms / bound);
        }
        std::printf("worst ratio to the pseudo-terminal bound %.3f (goal: at most %.2f)\n\n", worst,
                    scenario.Goal);
        met = met && worst <= scenario.Goal;
    }
    dataManager.RemoveObserver(&view);
    dataManager.RemoveObserver(&project);
    return met ? 0 : 1;
}
