/*
 * Serves the line from one thread around ppoll: Run waits for line bytes, control lines and the
 * next timed event, then lets the handlers change the shared state. Received bytes pass through
 * parser_ to OnRequest, which builds the answer, lets the analyser's Fault distort it and queues
 * it in pending_; WriteDue moves it to writing_ and sends it. Execute changes the same analysers
 * and faults_ between requests, so no locks are needed. An index into options_.analysers is also
 * the index into faults_. NextDeadline has to match the conditions in WriteDue and Run, or the
 * loop would oversleep or spin.
 */
#include "Simulator.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace lmsim {

namespace {

using namespace std::chrono_literals;

// 11 bits a character (start, 8 data, parity, stop) at 1200 bit/s.
constexpr auto kByteTime = std::chrono::nanoseconds(9'166'667);
// A request still incomplete after this much silence will not be completed.
constexpr auto kRequestSilence = 100ms;
// Back-off when the line reports an error without data, so that it is not polled in a loop.
constexpr auto kLineBackoff = 50ms;
// Bounds the memory of a long run: at the limit OnRequest drops the oldest logged frame for each
// new one.
constexpr std::size_t kMaxLoggedRequests = 100000;

// A signal handler may do very little; setting a flag of this type is allowed, and the loop in Run
// reads it.
volatile std::sig_atomic_t g_signalled = 0;
void OnSignal(int) {
    g_signalled = 1;
}

// Splits at white space, so several blanks in a row give no empty words, and a blank line gives an
// empty list. A value with a space inside cannot be expressed in a control line.
std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string s; in >> s;)
        w.push_back(s);
    return w;
}

// Flushed line by line because stdout is fully buffered when it is a pipe, and a controlling
// process would wait for a reply still held here.
void PrintLine(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

// options_ is declared first and therefore initialised first; the other initialisers read the
// member, since the parameter has been moved from by then.
Simulator::Simulator(SimOptions options)
    : options_(std::move(options)), faults_(options_.analysers.size()),
      line_(options_.linkPath, options_.devicePath), start_(Clock::now()) {
    if (options_.turnaroundMs < 0)
        options_.turnaroundMs = options_.fast ? 2 : 20;
}

// Goes to stderr so that stdout carries nothing but "ready" and the replies to control lines.
void Simulator::Log(const std::string& text) const {
    if (options_.quiet)
        return;
    const double t = std::chrono::duration<double>(Clock::now() - start_).count();
    std::fprintf(stderr, "lmsim [%9.3f] %s\n", t, text.c_str());
}

int Simulator::Run() {
    // If the reader of stdout goes away, a write then fails with an error instead of killing the
    // process, and the cleanup at the end of Run still happens.
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t blocked, original;
    sigemptyset(&blocked);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction sa {};
        sa.sa_handler = OnSignal;
        sigaction(s, &sa, nullptr);
        sigaddset(&blocked, s);
    }
    // Signals are delivered only inside ppoll, so a quit request is never missed between the
    // check and the wait.
    sigprocmask(SIG_BLOCK, &blocked, &original);

    std::string error;
    if (!line_.Open(error)) {
        std::fprintf(stderr, "lmsim: %s\n", error.c_str());
        return 1;
    }
    // Run with the line already open, so that commands such as "port" or "hangup" find it in
    // place. Successful replies are not printed; the first one starting with "error" ends the
    // program with exit code 2.
    for (const std::string& command : options_.startCommands) {
        for (const std::string& reply : Execute(command)) {
            if (reply.rfind("error", 0) == 0) {
                std::fprintf(stderr, "lmsim: %s: %s\n", command.c_str(), reply.c_str());
                return 2;
            }
        }
    }
    PrintLine("ready " + line_.PortPath());
    for (const Analyser& a : options_.analysers)
        Log("serving " + a.KindText() + " serial " + a.SerialText() + " polling address " +
            std::to_string(a.PollingAddress()));
    for (const ForeignDevice& d : options_.foreign)
        Log("serving a foreign device " + d.Describe());

    int fifo = -1;
    bool fifoCreated = false;
    if (!options_.controlFifo.empty() && !OpenFifo(fifo, fifoCreated, error)) {
        std::fprintf(stderr, "lmsim: %s\n", error.c_str());
        line_.Close();
        return 1;
    }
    std::string stdinText, fifoText;
    bool stdinOpen = options_.readStdin;
    Clock::time_point lineBackoffUntil{};
    while (!quit_ && !g_signalled) {
        Clock::time_point now = Clock::now();
        // Room for the four possible sources. Slots are filled without gaps, so the position of a
        // source varies from round to round; an index of -1 means it is not polled this time.
        pollfd fds[4];
        int n = 0;
        int stdinIndex = -1, fifoIndex = -1, lineIndex = -1, watchIndex = -1;
        if (stdinOpen) {
            stdinIndex = n;
            fds[n++] = {STDIN_FILENO, POLLIN, 0};
        }
        if (fifo >= 0) {
            fifoIndex = n;
            fds[n++] = {fifo, POLLIN, 0};
        }
        Clock::time_point deadline = NextDeadline(now);
        if (line_.IsOpen()) {
            if (now >= lineBackoffUntil) {
                lineIndex = n;
                fds[n++] = {line_.Fd(), POLLIN, 0};
            } else {
                // While backing off, the line is left out of the poll set, so the wait has to end
                // when the back-off does.
                deadline = std::min(deadline, lineBackoffUntil);
            }
        }
        if (line_.WatchFd() >= 0) {
            watchIndex = n;
            fds[n++] = {line_.WatchFd(), POLLIN, 0};
        }
        // A deadline already passed gives a wait of zero; ppoll would reject a negative time.
        const auto wait = std::max(deadline - now, Clock::duration::zero());
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
        timespec ts{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
        // The original mask applies just for the wait. A signal ends it with EINTR; the descriptor
        // results are then skipped, the timed work below still runs, and the loop condition sees
        // g_signalled.
        const int ready = ppoll(fds, static_cast<nfds_t>(n), &ts, &original);
        if (ready < 0 && errno != EINTR) {
            std::fprintf(stderr, "lmsim: poll: %s\n", std::strerror(errno));
            break;
        }
        // A line that reports an error or a hang-up without data is looked at again a little
        // later instead of in a loop.
        if (ready > 0 && lineIndex >= 0 && fds[lineIndex].revents && !OnLineReadable())
            lineBackoffUntil = Clock::now() + kLineBackoff;
        // Control input comes after the line because a command may close or reopen the line, and
        // the poll result above belongs to the old descriptor.
        if (ready > 0 && stdinIndex >= 0 && fds[stdinIndex].revents &&
            !ReadControl(STDIN_FILENO, stdinText)) {
            stdinOpen = false;
            quit_ = true; // the controlling process went away
        }
        if (ready > 0 && fifoIndex >= 0 && fds[fifoIndex].revents)
            ReadControl(fifo, fifoText);
        if (ready > 0 && watchIndex >= 0 && fds[watchIndex].revents)
            line_.PeerEvents();
        // Read again because the handlers took time and may have set lastReceived_ later than the
        // first reading.
        now = Clock::now();
        // The silence decides what the parser could not: Next(true) stops waiting for missing
        // bytes, which may release a complete request behind an unfinished one. The rest is
        // cleared so that it cannot join the next request.
        if (!parser_.Empty() && now - lastReceived_ >= kRequestSilence) {
            while (auto request = parser_.Next(true))
                OnRequest(*request);
            parser_.Clear();
        }
        WriteDue(now);
        // The flag is reset before the attempt, so a failed reopening is logged and not repeated
        // on its own.
        if (reopenPending_ && now >= reopenAt_) {
            reopenPending_ = false;
            if (line_.Open(error))
                Log("line reopened on " + line_.PortPath());
            else
                Log("reopening the line failed: " + error);
        }
    }
    line_.Close();
    if (fifo >= 0)
        ::close(fifo);
    // A FIFO that existed before the start belongs to somebody else and stays.
    if (fifoCreated)
        ::unlink(options_.controlFifo.c_str());
    return 0;
}

// Does one read per call; if more is waiting, the next ppoll reports it at once. `text` keeps an
// unfinished line between calls, so each descriptor needs its own.
bool Simulator::ReadControl(int fd, std::string& text) {
    char buf[4096];
    const ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return true;
    if (got <= 0)
        return false;
    text.append(buf, static_cast<std::size_t>(got));
    // One read may hold several lines or part of one: "list\nqu" executes "list" and leaves "qu"
    // until its line end arrives.
    for (std::size_t eol; (eol = text.find('\n')) != std::string::npos;) {
        std::string line = text.substr(0, eol);
        text.erase(0, eol + 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        for (const std::string& reply : Execute(line))
            PrintLine(reply);
    }
    // A line without an end that grows without bound is not a command.
    if (text.size() > 65536)
        text.clear();
    return true;
}

// Uses an existing FIFO or makes one for the owner alone. lstat does not follow links, so a
// symbolic link is refused even when it leads to a FIFO.
bool Simulator::OpenFifo(int& fd, bool& created, std::string& error) {
    const std::string& path = options_.controlFifo;
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISFIFO(st.st_mode)) {
            error = path + " exists and is not a FIFO";
            return false;
        }
    } else if (mkfifo(path.c_str(), 0600) == 0) {
        created = true;
    } else {
        error = "mkfifo " + path + ": " + std::strerror(errno);
        return false;
    }
    // Opened for writing too, so the FIFO never reports end of file between two writers.
    fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "open " + path + ": " + std::strerror(errno);
        if (created)
            ::unlink(path.c_str());
        return false;
    }
    return true;
}

// Earliest time at which Run has something to do without new input; the hour is just an upper
// bound for an idle loop.
Clock::time_point Simulator::NextDeadline(Clock::time_point now) const {
    Clock::time_point d = now + 1h;
    if (!writing_.empty())
        d = std::min(d, nextByteAt_);
    else if (!pending_.empty())
        d = std::min(d, std::max(pending_.front().due, nextByteAt_));
    // Unfinished input needs a wake-up too, as its silence is noticed by the clock and not by a
    // descriptor.
    if (!parser_.Empty())
        d = std::min(d, lastReceived_ + kRequestSilence);
    if (reopenPending_)
        d = std::min(d, reopenAt_);
    return d;
}

// EINTR and EAGAIN count as a healthy line; end of file and other errors return false, which
// starts the back-off in Run.
bool Simulator::OnLineReadable() {
    uint8_t buf[512];
    const ssize_t got = ::read(line_.Fd(), buf, sizeof buf);
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return true;
    if (got <= 0)
        return false;
    // Each piece restarts the silence period, so a request arriving slowly is kept as long as its
    // gaps stay below kRequestSilence.
    lastReceived_ = Clock::now();
    parser_.Feed(buf, static_cast<std::size_t>(got));
    while (auto request = parser_.Next(false))
        OnRequest(*request);
    return true;
}

// Faults apply in a fixed order: first those that prevent an answer, then those that change its
// contents, then those that damage the encoded bytes. A request stopped in the first group does
// not reach Analyser::Handle.
void Simulator::OnRequest(const Request& request) {
    if (requests_.size() >= kMaxLoggedRequests)
        requests_.pop_front();
    requests_.push_back(request.raw);
    Log("<- " + ToHex(request.raw));

    // The first match answers, so analysers come before foreign devices, and earlier entries
    // before later ones.
    std::size_t index = 0;
    while (index < options_.analysers.size() &&
           !options_.analysers[index].IsAddressedBy(request.isShort, request.address))
        ++index;
    if (index == options_.analysers.size()) {
        if (!AnswerAsForeign(request))
            Log("   (not addressed to a served analyser)");
        return;
    }
    Analyser& analyser = options_.analysers[index];
    Fault& fault = faults_[index];
    const bool faulty = fault.Active() && fault.Concerns(request.command);

    // Works once: it is cleared before hanging up, so a repeated request after the reopening is
    // not cut off again by it.
    if (faulty && fault.hangup) {
        fault.hangup = false;
        HangUp(fault.hangupReopenMs);
        return;
    }
    if (faulty && fault.silent) {
        Log("   (silent)");
        return;
    }
    // Attempts are counted per command. With fromAttempt 3, requests 1 and 2 for a command stay
    // unanswered, and the third and later ones are answered, because the count goes on rising.
    if (faulty && fault.fromAttempt > 0) {
        const int attempt = ++fault.attempts[request.command];
        if (attempt < fault.fromAttempt) {
            Log("   (attempt " + std::to_string(attempt) + " not answered)");
            return;
        }
    }

    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    Reply reply = analyser.Handle(request.command, request.data, seconds);
    // The additional status byte belongs to the status fault even when that is limited to
    // another command: command 48 is how the programs ask what the status means.
    const bool status48 = fault.Active() && request.command == 48 && fault.status48;
    // The two codes are tested for being set, not for being nonzero, so an explicit 0 counts as a
    // status fault.
    if ((faulty || status48) && (fault.responseCode || fault.deviceStatus)) {
        // Command 48 itself must succeed to deliver the additional status, so its codes become 0
        // and its first data byte is replaced. The resize provides that byte when the reply has no
        // data.
        if (request.command == 48 && fault.status48) {
            reply.responseCode = 0;
            reply.deviceStatus = 0;
            if (reply.data.empty())
                reply.data.resize(1);
            reply.data[0] = *fault.status48;
        } else {
            reply.responseCode = fault.responseCode.value_or(0);
            reply.deviceStatus = fault.deviceStatus.value_or(0);
            // An error answer carries no data; with response code 0 the data stays.
            if (reply.responseCode != 0)
                reply.data.clear();
        }
    }

    Answer answer = AnswerFor(request);
    answer.body = {reply.responseCode, reply.deviceStatus};
    answer.body.insert(answer.body.end(), reply.data.begin(), reply.data.end());
    // The body is cut or filled with zeros to the announced count, so frame and check byte stay
    // consistent. The count includes the two status bytes: 4 leaves two bytes of data.
    if (faulty && fault.byteCount) {
        answer.body.resize(*fault.byteCount);
        answer.byteCount = *fault.byteCount;
    }
    // Changed before encoding, so the check byte fits the wrong address. A short address counts
    // within its low four bits and keeps the high ones: 0x8F becomes 0x80. The last byte of a long
    // one wraps from 0xFF to 0x00.
    if (faulty && fault.otherAddress) {
        uint8_t& last = answer.address.back();
        last = request.isShort ? static_cast<uint8_t>((last & 0xF0) | ((last + 1) & 0x0F))
                               : static_cast<uint8_t>(last + 1);
    }
    std::vector<uint8_t> bytes = Encode(answer);
    // Counts from the first preamble of the encoded frame. The minimum keeps a limit beyond the
    // frame length from adding zeros.
    if (faulty && fault.truncateAfter)
        bytes.resize(std::min(bytes.size(), static_cast<std::size_t>(*fault.truncateAfter)));
    if (faulty && fault.garbage)
        bytes = Garbage(bytes.size());
    // Put in front after truncation, so noise does not use up the truncation limit. The pattern
    // repeats after five bytes: 7 gives 00 5A A5 3C C3 00 5A.
    if (faulty && fault.noiseBytes > 0) {
        static const uint8_t noise[] = {0x00, 0x5A, 0xA5, 0x3C, 0xC3};
        std::vector<uint8_t> prefix;
        for (int i = 0; i < fault.noiseBytes; ++i)
            prefix.push_back(noise[i % 5]);
        bytes.insert(bytes.begin(), prefix.begin(), prefix.end());
    }
    // A late answer's delay replaces the turnaround time and is not added to it.
    Schedule(std::move(bytes), faulty && fault.lateMs > 0 ? fault.lateMs : options_.turnaroundMs);
}

// Faults do not apply here: they belong to analysers, and the answer goes out after the normal
// turnaround.
bool Simulator::AnswerAsForeign(const Request& request) {
    for (const ForeignDevice& device : options_.foreign) {
        if (!device.IsAddressedBy(request.isShort, request.address))
            continue;
        const Reply reply = device.Handle(request.command);
        Answer answer = AnswerFor(request);
        answer.body = {reply.responseCode, reply.deviceStatus};
        answer.body.insert(answer.body.end(), reply.data.begin(), reply.data.end());
        Schedule(Encode(answer), options_.turnaroundMs);
        return true;
    }
    return false;
}

std::vector<uint8_t> Simulator::Garbage(std::size_t length) {
    // Never 0xFF (that would read as preamble) and never the manufacturer code 0x3E, so the
    // bytes can never be taken for an answer from an analyser.
    std::uniform_int_distribution<int> byte(0, 0xFD);
    // At least 8 bytes, even if truncation has left fewer.
    std::vector<uint8_t> out(std::max<std::size_t>(length, 8));
    for (uint8_t& b : out) {
        // Values from 0x3E on move up by one to leave that code out: 0x3D stays, 0x3E becomes
        // 0x3F, and 0xFD becomes 0xFE, still below 0xFF.
        const int v = byte(random_);
        b = static_cast<uint8_t>(v >= 0x3E ? v + 1 : v);
    }
    return out;
}

// Keeps pending_ sorted by due time, as NextDeadline and WriteDue look at its front alone. Equal
// times keep their order of arrival. An answer delayed by 500 ms is overtaken by one scheduled 100
// ms later with a delay of 20 ms.
void Simulator::Schedule(std::vector<uint8_t> bytes, int delayMs) {
    Outgoing o{Clock::now() + std::chrono::milliseconds(delayMs), std::move(bytes)};
    auto at = std::upper_bound(pending_.begin(), pending_.end(), o.due,
                               [](Clock::time_point t, const Outgoing& p) { return t < p.due; });
    pending_.insert(at, std::move(o));
}

// Sends what is due and returns when it has to wait. A non-empty writing_ is an answer under way,
// with written_ as its progress; the next one starts after it is finished, so answers do not mix.
void Simulator::WriteDue(Clock::time_point now) {
    for (;;) {
        if (writing_.empty()) {
            // nextByteAt_ also covers the last character of the previous answer, which still
            // occupies the line for one character time.
            if (pending_.empty() || pending_.front().due > now || nextByteAt_ > now)
                return;
            writing_ = std::move(pending_.front().bytes);
            pending_.pop_front();
            written_ = 0;
            nextByteAt_ = now;
            // Truncation to 0 leaves nothing to send.
            if (writing_.empty())
                continue;
            Log("-> " + ToHex(writing_));
        }
        // Answers falling due while the line is closed are lost and do not wait for a reopening.
        if (!line_.IsOpen()) {
            writing_.clear();
            continue;
        }
        // The time advances in fixed steps from the planned time, not from now, so a late wake-up
        // is caught up: 20 ms after the planned time, the characters for 0, 9.17 and 18.33 ms go
        // out together.
        while (written_ < writing_.size() && (options_.fast || nextByteAt_ <= now)) {
            // Paced: one character per character time; fast: everything at once.
            const std::size_t count = options_.fast ? writing_.size() - written_ : 1;
            const ssize_t n = ::write(line_.Fd(), writing_.data() + written_, count);
            if (n < 0) {
                // The output buffer is full or the call was interrupted; the same bytes are tried
                // again in 5 ms, which NextDeadline takes into account.
                if (errno == EAGAIN || errno == EINTR) {
                    nextByteAt_ = now + 5ms;
                    return;
                }
                Log(std::string("write failed: ") + std::strerror(errno) + "; answer dropped");
                writing_.clear();
                break;
            }
            written_ += static_cast<std::size_t>(n);
            if (!options_.fast)
                nextByteAt_ += kByteTime;
        }
        // The rest waits for nextByteAt_; a dropped answer has left writing_ empty and does not
        // stop here.
        if (written_ < writing_.size())
            return;
        writing_.clear();
        if (options_.fast)
            nextByteAt_ = now;
    }
}

// Queued answers and partial input go with the line, so nothing from before the hang-up appears
// after the reopening. A negative time leaves it closed until a command opens it.
void Simulator::HangUp(int reopenMs) {
    line_.Close();
    pending_.clear();
    writing_.clear();
    parser_.Clear();
    reopenPending_ = reopenMs >= 0;
    reopenAt_ = Clock::now() + std::chrono::milliseconds(std::max(reopenMs, 0));
    Log(reopenPending_ ? "line hung up; reopening in " + std::to_string(reopenMs) + " ms"
                       : std::string("line hung up"));
}

// Gives indices valid for both the analysers and faults_. Its error text already starts with
// "error:", so callers return it unchanged, unlike the texts from the line, Set and ParseFault.
bool Simulator::SelectTargets(const std::string& target, std::vector<std::size_t>& out,
                              std::string& error) const {
    out.clear();
    if (target == "all") {
        for (std::size_t i = 0; i < options_.analysers.size(); ++i)
            out.push_back(i);
        return true;
    }
    long serial = 0;
    // The prefix makes the word a hexadecimal number without the user typing it.
    if (!ParseInt("0x" + target, 0, 0xFFFFFFFFL, serial)) {
        error = "error: '" + target + "' is neither a serial number nor 'all'";
        return false;
    }
    // Compares the low 24 bits of the input, so 011A2B3C also selects serial 1A2B3C. Analysers
    // sharing a serial number are selected together.
    for (std::size_t i = 0; i < options_.analysers.size(); ++i)
        if (options_.analysers[i].Serial() == (static_cast<uint32_t>(serial) & 0xFFFFFF))
            out.push_back(i);
    if (out.empty()) {
        error = "error: no analyser with serial number " + target;
        return false;
    }
    return true;
}

// Replies start with "ok" or "error", which Run relies on for the start commands; "requests" is
// the exception, with frames and a closing "end". Blank lines and lines starting with # give no
// reply.
std::vector<std::string> Simulator::Execute(const std::string& line) {
    const std::vector<std::string> w = Words(line);
    if (w.empty() || w[0][0] == '#')
        return {};
    const std::string& c = w[0];
    std::string error;
    std::vector<std::size_t> targets;

    if (c == "help")
        return {"ok commands: fault <serial|all> none|<modes>, set <serial|all> <item> <value>, "
                "state <serial>, list, port, requests, clear, hangup [reopen-ms], reopen, help, "
                "quit; fault modes: command N, silent, from-attempt N, status RC DS [ADD48], "
                "bytecount N, garbage, other-address, truncate N, late [MS], noise [N], "
                "hangup [reopen-ms]"};
    if (c == "quit" || c == "exit") {
        // Sets the flag and returns, so the "ok" is still printed before the loop ends.
        quit_ = true;
        return {"ok"};
    }
    if (c == "list") {
        std::string r = "ok";
        for (const Analyser& a : options_.analysers)
            r += " " + a.SerialText() + ":" + (a.GetKind() == Kind::LM320 ? "LM-320" : "LM-310") +
                 ":" + std::to_string(a.PollingAddress());
        return {r};
    }
    if (c == "port")
        return {line_.IsOpen() ? "ok " + line_.PortPath() : "error: the line is closed"};
    if (c == "requests") {
        std::vector<std::string> r;
        for (const auto& frame : requests_)
            r.push_back(ToHex(frame));
        // The reader cannot know the number of frames beforehand; an empty log gives just this
        // line.
        r.push_back("end");
        return r;
    }
    if (c == "clear") {
        requests_.clear();
        return {"ok"};
    }
    if (c == "hangup") {
        // Stays -1 without an argument, which HangUp takes as no timed reopening.
        long ms = -1;
        if (w.size() > 2 || (w.size() == 2 && !ParseInt(w[1], 0, 600000, ms)))
            return {"error: usage: hangup [reopen-ms]"};
        HangUp(static_cast<int>(ms));
        return {"ok"};
    }
    if (c == "reopen") {
        // Cancels a timed reopening, which would otherwise hang up the new line again. Open closes
        // a line that is still open, and a new pseudo-terminal may have another path, hence the
        // path in the reply.
        reopenPending_ = false;
        if (!line_.Open(error))
            return {"error: " + error};
        Log("line reopened on " + line_.PortPath());
        return {"ok " + line_.PortPath()};
    }
    if (c == "state") {
        if (w.size() != 2)
            return {"error: usage: state <serial>"};
        if (!SelectTargets(w[1], targets, error))
            return {error};
        if (targets.size() != 1)
            return {"error: state needs one serial number"};
        std::string faultText = faults_[targets[0]].Describe();
        // Items in the reply are separated by spaces, so the fault text must not contain one.
        std::replace(faultText.begin(), faultText.end(), ' ', ',');
        return {"ok " + options_.analysers[targets[0]].Describe() + " fault=" + faultText};
    }
    if (c == "set") {
        if (w.size() != 4)
            return {"error: usage: set <serial|all> <item> <value>"};
        if (!SelectTargets(w[1], targets, error))
            return {error};
        // Stops at the first analyser that refuses the value; those before it keep the new one.
        for (std::size_t i : targets)
            if (!options_.analysers[i].Set(w[2], w[3], error))
                return {"error: " + error};
        return {"ok"};
    }
    if (c == "fault") {
        if (w.size() < 3)
            return {"error: usage: fault <serial|all> none|<modes>"};
        if (!SelectTargets(w[1], targets, error))
            return {error};
        // Parsed completely before it is assigned, so a bad line leaves the present faults alone.
        // The new fault replaces the old one as a whole; modes do not add up over several
        // commands.
        Fault fault;
        if (!ParseFault({w.begin() + 2, w.end()}, fault, error))
            return {"error: " + error};
        for (std::size_t i : targets)
            faults_[i] = fault; // also restarts the attempt count
        return {"ok"};
    }
    return {"error: unknown command '" + c + "' (try help)"};
}

} // namespace lmsim
