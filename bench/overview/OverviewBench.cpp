// The cost of the "Обзор" page. Three figures:
//  1. a reading of one of 15 devices, from the answer to the repainted row, with and without
//     the overview (the difference is the overview's share), the page shown offscreen;
//  2. the one-second check of 15 rows when no age changes (its usual case);
//  3. hartpanel with the page shown and 15 simulated analysers polled once a minute: the CPU
//     time of the process between the polls.
// Usage: overview_bench [SECONDS]
#include "AddressManager.h"
#include "DataCore.h"
#include "DeviceKinds.h"
#include "DeviceRegistry.h"
#include "IdleLine.h"
#include "MainForm.h"
#include "OverviewFeed.h"
#include "OverviewPage.h"
#include "Project.h"
#include "TaskList.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

using benchwindow::kDevices;
using benchwindow::Serial;

THartAnswer PollAnswer(int device, int step) {
    THartAnswer a;
    a.Address = {0x3E, 0x01, 0x0A, 0x1B, static_cast<uint8_t>(device)};
    a.Command = 3;
    // 12 mA, pH 7.xx, 25 °C: a value that changes at every reading, as a live one does.
    const float value = 7.0f + float(step % 100) / 100.0f;
    uint32_t bits = 0;
    memcpy(&bits, &value, 4);
    const QByteArray data =
        QByteArray::fromHex("41400000"
                            "3B") +
        QByteArray::fromHex(QByteArray::number(bits, 16).rightJustified(8, '0')) +
        QByteArray::fromHex("20"
                            "41C80000"
                            "00000000000000000000");
    for (int i = 0; i < data.size(); ++i)
        a.Data[static_cast<size_t>(i)] = static_cast<uint8_t>(data[i]);
    a.ByteCount = static_cast<uint8_t>(data.size() + 2);
    return a;
}

// Microseconds per reading through the model, with or without the overview page.
double PerReading(bool withOverview, int readings) {
    TDeviceRegistry registry;
    RegisterAnalyserKinds(registry);
    TAddressManager book(registry);
    for (int i = 0; i < kDevices; ++i)
        book.SetItem(i, "ЛМ-310", Serial(i), QStringLiteral("точка %1").arg(i));
    TDataManagerOptions options;
    options.OpenAtCreation = false;
    TDataManager engine(std::move(options));
    engine.SetAddressManager(&book);
    TProject project(engine, book);
    TTaskList tasks([](int) {});
    for (int i = 0; i < kDevices; ++i) {
        tasks.AddTask(i, 60000)->SetEnabled(true);
        project.FindOrCreateStream(i);
    }
    std::unique_ptr<overview::TOverviewFeed> feed;
    std::unique_ptr<TOverviewPage> page;
    if (withOverview) {
        overview::TOverviewSources sources;
        sources.Book = &book;
        sources.Project = &project;
        sources.Tasks = &tasks;
        sources.Engine = &engine;
        feed = std::make_unique<overview::TOverviewFeed>(sources);
        page = std::make_unique<TOverviewPage>(*feed);
        page->resize(1200, 700);
        page->show();
    }
    QApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < readings; ++i) {
        project.AnswerReceived(PollAnswer(i % kDevices, i));
        // The repaint of what changed, as the event loop does it after the answer.
        QApplication::processEvents();
    }
    return double(timer.nsecsElapsed()) / 1000.0 / readings;
}

// Nanoseconds per one-second check of 15 current rows, none changing its age.
double PerCheck(int checks) {
    TDeviceRegistry registry;
    RegisterAnalyserKinds(registry);
    TAddressManager book(registry);
    for (int i = 0; i < kDevices; ++i)
        book.SetItem(i, "ЛМ-310", Serial(i), QString());
    TDataManagerOptions options;
    options.OpenAtCreation = false;
    TDataManager engine(std::move(options));
    engine.SetAddressManager(&book);
    TProject project(engine, book);
    TTaskList tasks([](int) {});
    for (int i = 0; i < kDevices; ++i)
        tasks.AddTask(i, 60000)->SetEnabled(true);
    const QDateTime now = QDateTime::currentDateTime();
    overview::TOverviewSources sources;
    sources.Book = &book;
    sources.Project = &project;
    sources.Tasks = &tasks;
    sources.Engine = &engine;
    sources.Clock = [&now] { return now.toMSecsSinceEpoch(); };
    overview::TOverviewFeed feed(sources);
    for (int i = 0; i < kDevices; ++i)
        project.AnswerReceived(PollAnswer(i, i));
    QElapsedTimer timer;
    timer.start();
    int changed = 0;
    for (int i = 0; i < checks; ++i)
        changed += feed.Check() ? 1 : 0;
    const double ns = double(timer.nsecsElapsed()) / checks;
    if (changed != 0)
        std::printf("(unexpected: %d checks changed an age)\n", changed);
    return ns;
}

int IdleWithOverview(int seconds) {
    benchwindow::TIdleRun run;
    run.Seconds = seconds;
    run.Label = QStringLiteral(", overview shown");
    run.Prepare = [](TfmMain& window, const QElapsedTimer& started) {
        // Every analyser read once, so every row holds a current reading and the check runs.
        benchwindow::PollEachOnce(window);
        window.findChild<QAction*>("actOverview")->trigger();
        // The page's first layout and paint are not what the operator waits on between polls.
        QApplication::processEvents();
        std::printf("15 polls in %.1f s; overview page shown, the one-second check %s\n",
                    double(started.elapsed()) / 1000.0,
                    window.Overview().CheckArmed() ? "armed" : "resting");
    };
    return benchwindow::RunIdle(run);
}

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("hart.*=false"));
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 40;

    const int readings = 3000;
    PerReading(true, 300); // warm-up: fonts, styles
    const double without = PerReading(false, readings);
    const double with = PerReading(true, readings);
    std::printf("A reading (answer to repainted row), %d readings of %d devices: %.1f us with "
                "the overview page shown, %.1f us without; the overview's share %.1f us\n",
                readings, kDevices, with, without, with - without);
    const int checks = 200000;
    std::printf("One-second check of %d current rows, no age changing: %.0f ns\n", kDevices,
                PerCheck(checks));
    return IdleWithOverview(seconds);
}
