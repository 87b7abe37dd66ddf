// The simulator's end of the serial line: a new pseudo-terminal whose other side is linked at a
// chosen path, or a real serial device (1200 bit/s, 8 data bits, odd parity, 1 stop bit).
#pragma once

#include <string>

namespace lmsim {

class SimLine {
public:
    SimLine(std::string linkPath, std::string devicePath)
        : linkPath_(std::move(linkPath)), devicePath_(std::move(devicePath)) {}
    ~SimLine() { Close(); }
    SimLine(const SimLine&) = delete;
    SimLine& operator=(const SimLine&) = delete;

    // Opens the line (a fresh pseudo-terminal each time); false with a reason.
    bool Open(std::string& error);
    // Closes both sides so that the peer sees a hang-up, and removes the link.
    void Close();

    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    // Readable when a program opened or closed the pseudo-terminal (-1: not watched, e.g. a
    // real device); then call PeerEvents.
    int WatchFd() const { return watchFd_; }
    // Takes the open and close events of the programs. When the last of them has closed the
    // line (also by being killed), a terminal exclusive mode (TIOCEXCL) it set is cleared: the
    // simulator's own descriptor keeps the terminal alive, and with it the mode, which would
    // refuse every later opening with EBUSY.
    void PeerEvents();
    // Open descriptions of the line held by programs, as counted from the events.
    int Peers() const { return peers_; }
    // The path the programs open: the pseudo-terminal's slave or the device.
    const std::string& PortPath() const { return portPath_; }

private:
    bool OpenPty(std::string& error);
    bool OpenDevice(std::string& error);
    bool Link(std::string& error);

    std::string linkPath_;
    std::string devicePath_;
    std::string portPath_;
    int fd_ = -1;
    // The simulator keeps a slave descriptor of its own open, so the master never sees a
    // hang-up while no program has the port open (and the line settings stay in place).
    int slaveFd_ = -1;
    int watchFd_ = -1; // inotify on the pseudo-terminal's slave
    int peers_ = 0;
};

} // namespace lmsim
