/*
 * Starts lmsim as a child process with a pipe to its standard input and another from its standard
 * output, and exchanges text lines with it. The constructor returns only after the child's "ready"
 * line, from which it takes the pseudo-terminal's path. After that each control line is paired
 * with its reply by order alone, and buffered_ holds bytes read beyond the current line. Stop
 * undoes the start, both from the destructor and from the constructor's later failures.
 */
#include "SimFixture.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace lmsim {

namespace {

using Clock = std::chrono::steady_clock;

std::string DefaultBinary() {
#ifdef HART_BIN_DIR
    return std::string(HART_BIN_DIR) + "/lmsim";
#else
    // execv does not search PATH, so this bare name means a file in the working directory.
    return "lmsim";
#endif
}

bool ParseHexLine(const std::string& text, std::vector<uint8_t>& out) {
    out.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        if (i + 1 >= text.size())
            return false;
        char digits[3] = {text[i], text[i + 1], 0};
        char* end = nullptr;
        const long v = std::strtol(digits, &end, 16);
        if (*end != '\0')
            return false;
        out.push_back(static_cast<uint8_t>(v));
        i += 2;
    }
    return true;
}

// Polls every 5 ms because waitpid has no time limit of its own. A true result also means the
// child has been reaped; ECHILD, no such child left to wait for, counts as ended.
bool WaitExit(pid_t pid, int timeoutMs) {
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD))
            return true;
        if (Clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

SimProcess::SimProcess(SimConfig config) {
    // A write to an lmsim that died must fail, not kill the test.
    struct sigaction old {};
    sigaction(SIGPIPE, nullptr, &old);
    // Only the default action is replaced, so a handler installed by the test stays. The setting
    // holds for the whole process.
    if (old.sa_handler == SIG_DFL)
        std::signal(SIGPIPE, SIG_IGN);

    if (config.linkPath.empty()) {
        char dir[] = "/tmp/lmsim-test.XXXXXX";
        if (!mkdtemp(dir))
            throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
        // tempDir_ is set only for a folder made here, so Stop does not remove a link path that
        // the caller chose.
        tempDir_ = dir;
        portPath_ = tempDir_ + "/port";
    } else {
        portPath_ = config.linkPath;
    }

    std::vector<std::string> args{config.binary.empty() ? DefaultBinary() : config.binary, "--link",
                                  portPath_};
    for (const auto& a : config.analysers) {
        args.push_back("--analyser");
        args.push_back(a);
    }
    for (const auto& f : config.faults) {
        args.push_back("--fault");
        args.push_back(f);
    }
    if (config.fast)
        args.push_back("--fast");
    if (config.quiet)
        args.push_back("--quiet");
    args.insert(args.end(), config.extraArgs.begin(), config.extraArgs.end());

    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    if (pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    // These pointers lead into the strings of args, which must stay alive and unchanged until
    // execv.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_ = fork();
    if (pid_ == 0) {
        // dup2 leaves its copies without the close-on-exec flag, so these two ends survive execv
        // although the pipes were made with O_CLOEXEC.
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        // Descriptors the test holds (a serial port with its lock, another simulator's pipes)
        // must not live on in the simulator.
        close_range(3, ~0U, 0);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied
        // from the test; the parent then sees its pipe close and reports that lmsim did not start.
        _exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // Stored before the fork result is checked, so that Stop can close both ends if fork failed.
    toChild_ = in[1];
    fromChild_ = out[0];
    if (pid_ < 0) {
        // Taken before Stop, whose system calls may overwrite errno.
        const std::string reason = std::strerror(errno);
        Stop();
        throw std::runtime_error("fork: " + reason);
    }

    std::string line;
    // The search from position 0 tests the prefix only. Stop is called by hand because the
    // destructor does not run when a constructor throws.
    if (!ReadLine(line, 10000) || line.rfind("ready ", 0) != 0) {
        Stop();
        throw std::runtime_error("lmsim (" + args[0] +
                                 ") did not start: " + (line.empty() ? "no ready line" : line));
    }
    ptyPath_ = line.substr(6);
}

SimProcess::~SimProcess() {
    Stop();
}

// The deadline is fixed at entry, so output arriving in pieces does not extend it. A complete line
// already buffered is returned even if the pipe has closed, and a partial one stays buffered for
// the next call.
bool SimProcess::ReadLine(std::string& line, int timeoutMs) {
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const std::size_t eol = buffered_.find('\n');
        if (eol != std::string::npos) {
            line = buffered_.substr(0, eol);
            buffered_.erase(0, eol + 1);
            return true;
        }
        if (fromChild_ < 0)
            return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{fromChild_, POLLIN, 0};
        const int r = poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        char buf[4096];
        const ssize_t n = ::read(fromChild_, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        buffered_.append(buf, static_cast<std::size_t>(n));
    }
}

bool SimProcess::WriteLine(const std::string& line) {
    if (toChild_ < 0)
        return false;
    const std::string text = line + "\n";
    std::size_t done = 0;
    // A pipe may take only part of the text, so the rest is sent in further rounds.
    while (done < text.size()) {
        const ssize_t n = ::write(toChild_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string SimProcess::Control(const std::string& line, int timeoutMs) {
    std::string reply;
    if (!WriteLine(line) || !ReadLine(reply, timeoutMs))
        return {};
    return reply;
}

std::vector<std::vector<uint8_t>> SimProcess::Requests() {
    std::vector<std::vector<uint8_t>> frames;
    if (!WriteLine("requests"))
        return frames;
    std::string line;
    // The time limit applies to each line, not to the whole list. If lmsim stops sending before
    // "end", the frames read so far are returned.
    while (ReadLine(line, 5000) && line != "end") {
        std::vector<uint8_t> frame;
        if (ParseHexLine(line, frame))
            frames.push_back(std::move(frame));
    }
    return frames;
}

void SimProcess::Clear() {
    // Waits for the reply, which would otherwise be read as the first line of the next exchange.
    Control("clear");
}

// Asks first, then forces: "quit" gets 3 seconds, SIGTERM one more, and SIGKILL comes last. Each
// resource is marked as released, so a second call does nothing.
void SimProcess::Stop() {
    if (pid_ > 0) {
        WriteLine("quit");
        if (!WaitExit(pid_, 3000)) {
            kill(pid_, SIGTERM);
            if (!WaitExit(pid_, 1000)) {
                kill(pid_, SIGKILL);
                WaitExit(pid_, 1000);
            }
        }
        pid_ = -1;
    }
    if (toChild_ >= 0)
        ::close(toChild_);
    if (fromChild_ >= 0)
        ::close(fromChild_);
    toChild_ = fromChild_ = -1;
    // The link has to go first, since rmdir removes only an empty folder.
    if (!tempDir_.empty()) {
        ::unlink(portPath_.c_str());
        ::rmdir(tempDir_.c_str());
        tempDir_.clear();
    }
}

} // namespace lmsim
