// A program folder of its own for runs of hartpanel one after the other: COM1 linked to the
// simulator (an ЛМ-310, serial 0A1B2C), an address book with device 0, fast time limits.
#pragma once

#include "AppStart.h"
#include "DailyArchive.h"
#include "MainForm.h"
#include "MainWindowUi.h"
#include "ScriptedDialogs.h"
#include "SimFixture.h"
#include "TestApp.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <functional>
#include <memory>

// Device 0 = "ЛМ-310", serial "0A1B2C", empty comment (Windows-1251, little-endian lengths).
inline const QByteArray kBook = QByteArray::fromHex("01000000"
                                                    "00000000"
                                                    "06000000CBCC2D333130"
                                                    "06000000304131423243"
                                                    "00000000");

inline QByteArray ReadAll(const QString& fileName) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

inline bool WriteFile(const QString& fileName, const QByteArray& bytes) {
    QFile f(fileName);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Runs the event loop until `done` holds or the time is up; whether it holds.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Request frames of command 3 to the ЛМ-310.
inline int PollCount(lmsim::SimProcess& sim) {
    int polls = 0;
    for (const auto& frame : sim.Requests())
        for (size_t i = 0; i + 6 < frame.size(); ++i)
            if (frame[i] == 0x82 && frame[i + 6] == 0x03) {
                ++polls;
                break;
            }
    return polls;
}

// The texts of the table's rows.
inline QStringList TableTexts(const TfmMain& window) {
    QStringList rows;
    const QTreeWidget* table = Ui(window).lvTable();
    for (int i = 0; i < table->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c)
            cells.append(table->topLevelItem(i)->text(c));
        rows.append(cells.join(QLatin1Char('|')));
    }
    return rows;
}

class RestartFixture : public ::testing::Test {
protected:
    // Without the application: a test may run a first program in a child process first.
    void Prepare() {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(WriteFile(folder.filePath("devaddr.adr"), kBook));
        lmsim::SimConfig config;
        config.analysers = {"ЛМ-310:0A1B2C:1"};
        config.linkPath = folder.filePath("COM1").toStdString();
        sim = std::make_unique<lmsim::SimProcess>(config);
        ASSERT_EQ(sim->Control("set 0A1B2C pv 7.25"), "ok");
        ASSERT_EQ(sim->Control("set 0A1B2C temp 25"), "ok");
    }
    void SetUp() override {
        Prepare();
        TestApp();
        QLoggingCategory::setFilterRules("hart.*=false");
    }

    TStartOptions Options(std::function<void(TfmMain&)> onShown) const {
        TStartOptions options;
        options.Link.AnswerTimeLimit = 700;
        options.Link.SendPause = 5;
        const QString dir = folder.path();
        options.Link.PortName = [dir](int n) { return QStringLiteral("%1/COM%2").arg(dir).arg(n); };
        options.ProgramFolder = dir;
        options.OnShown = std::move(onShown);
        return options;
    }
    // One run of the program; onShown drives it and closes the window.
    int Run(std::function<void(TfmMain&)> onShown) { return RunHartpanel(Options(onShown)); }

    QString DayFile(const QDate& day = QDate::currentDate()) const {
        return archive::DayFileName(folder.path(), 0, day);
    }
    QString SessionFile() const { return folder.filePath("hartpanel-session.ini"); }
    QString JournalFile() const { return folder.filePath("hartpanel-journal.txt"); }

    QTemporaryDir folder;
    std::unique_ptr<lmsim::SimProcess> sim;
};
