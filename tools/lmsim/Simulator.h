// The simulator's event loop: reads requests from the line, answers them as the addressed
// analyser (with its faults), paces the answers at the line speed, and executes control lines.
#pragma once

#include "Analyser.h"
#include "Fault.h"
#include "Foreign.h"
#include "SimFrame.h"
#include "SimLine.h"

#include <chrono>
#include <deque>
#include <random>
#include <string>
#include <vector>

namespace lmsim {

using Clock = std::chrono::steady_clock;

struct SimOptions {
    std::string linkPath;
    std::string devicePath;
    bool fast = false;
    bool quiet = false;
    bool readStdin = true;
    std::string controlFifo; // a FIFO that takes control lines as well (replies on stdout)
    int turnaroundMs = -1;   // -1: 20 ms paced, 2 ms fast
    std::vector<Analyser> analysers;
    std::vector<ForeignDevice> foreign;     // other makers' devices (command 0 only)
    std::vector<std::string> startCommands; // control lines run before "ready"
};

class Simulator {
public:
    explicit Simulator(SimOptions options);

    // Opens the line, runs the start commands, prints "ready <port>" and serves until "quit",
    // end of standard input or a termination signal. Returns the process exit code.
    int Run();

    // Executes one control line; returns the reply lines (none for an empty line).
    std::vector<std::string> Execute(const std::string& line);

private:
    struct Outgoing {
        Clock::time_point due;
        std::vector<uint8_t> bytes;
    };

    bool OnLineReadable();                       // false when the line gave no data
    bool ReadControl(int fd, std::string& text); // false at end of input
    bool OpenFifo(int& fd, bool& created, std::string& error);
    void OnRequest(const Request& request);
    // Answers a request that no analyser took if a foreign device is addressed; false if none is.
    bool AnswerAsForeign(const Request& request);
    void Schedule(std::vector<uint8_t> bytes, int delayMs);
    void WriteDue(Clock::time_point now);
    void HangUp(int reopenMs);
    Clock::time_point NextDeadline(Clock::time_point now) const;
    void Log(const std::string& text) const;
    bool SelectTargets(const std::string& target, std::vector<std::size_t>& out,
                       std::string& error) const;
    std::vector<uint8_t> Garbage(std::size_t length);

    SimOptions options_;
    std::vector<Fault> faults_; // one per analyser
    SimLine line_;
    RequestParser parser_;
    Clock::time_point start_;
    Clock::time_point lastReceived_;
    std::deque<Outgoing> pending_; // by due time
    std::vector<uint8_t> writing_; // answer being written
    std::size_t written_ = 0;
    Clock::time_point nextByteAt_;
    bool reopenPending_ = false;
    Clock::time_point reopenAt_;
    std::deque<std::vector<uint8_t>> requests_;
    bool quit_ = false;
    std::mt19937 random_{12345};
};

} // namespace lmsim
