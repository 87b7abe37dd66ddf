// Test fixture: runs the analyser simulator lmsim as a child process on a pseudo-terminal of its
// own and talks to it over its control channel (standard input and output).
//
//     lmsim::SimProcess sim({.analysers = {"ЛМ-310:0A1B2C:1"}});
//     port.Open(sim.PortPath());             // the pseudo-terminal, linked in a temp folder
//     sim.Control("fault 0A1B2C silent");    // "ok" or "error: ..."
//     auto frames = sim.Requests();          // every request frame lmsim received
//
// Plain C++ and POSIX; throws std::runtime_error when lmsim cannot be started.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace lmsim {

struct SimConfig {
    // KIND:SERIAL:POLL, e.g. "ЛМ-310:0A1B2C:1".
    std::vector<std::string> analysers{"ЛМ-310:0A1B2C:1"};
    // Faults set at start, as after "fault": "0A1B2C silent", "all late 2500".
    std::vector<std::string> faults;
    // Further lmsim options, e.g. {"--turnaround", "50"}.
    std::vector<std::string> extraArgs;
    // Fast mode answers at once; false paces the answers at 1200 bit/s like a real line.
    bool fast = true;
    // False lets lmsim log its traffic on the test's standard error.
    bool quiet = true;
    // Where to link the pseudo-terminal; empty: a unique path in a temporary folder.
    std::string linkPath;
    // The lmsim executable; empty: lmsim in HART_BIN_DIR.
    std::string binary;
};

class SimProcess {
public:
    explicit SimProcess(SimConfig config = {});
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // The path to open as the serial port (the link to the pseudo-terminal).
    const std::string& PortPath() const { return portPath_; }
    // The pseudo-terminal itself (/dev/pts/N) as lmsim reported it.
    const std::string& PtyPath() const { return ptyPath_; }

    // Sends one control line and returns lmsim's reply line ("ok ..." or "error: ...");
    // an empty string when lmsim does not reply within the time limit.
    std::string Control(const std::string& line, int timeoutMs = 5000);
    // Every request frame lmsim received since the start or the last Clear, in order.
    std::vector<std::vector<uint8_t>> Requests();
    // Forgets the received request frames.
    void Clear();
    // Asks lmsim to quit and waits for it (killing it if it does not end). Idempotent.
    void Stop();
    bool Running() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

private:
    bool ReadLine(std::string& line, int timeoutMs);
    bool WriteLine(const std::string& line);

    std::string tempDir_;
    std::string portPath_;
    std::string ptyPath_;
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    std::string buffered_;
};

} // namespace lmsim
