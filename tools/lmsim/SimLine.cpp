#include "SimLine.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace lmsim {

namespace {

void HartLineSettings(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return;
    cfmakeraw(&t);
    cfsetispeed(&t, B1200);
    cfsetospeed(&t, B1200);
    t.c_cflag &= ~(CSIZE | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | PARENB | PARODD | CLOCAL | CREAD;
    t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &t);
}

std::string Errno(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

} // namespace

bool SimLine::Open(std::string& error) {
    Close();
    return devicePath_.empty() ? OpenPty(error) : OpenDevice(error);
}

bool SimLine::OpenPty(std::string& error) {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        error = Errno("openpty");
        return false;
    }
    HartLineSettings(master);
    HartLineSettings(slave);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    char name[256] = {};
    if (ttyname_r(slave, name, sizeof name) != 0) {
        error = Errno("ttyname");
        ::close(master);
        ::close(slave);
        return false;
    }
    fd_ = master;
    slaveFd_ = slave;
    portPath_ = name;
    peers_ = 0;
    // Opened after the simulator's own descriptor: every event is a program's. Without the
    // watch the line still works; only a left-over exclusive mode is not cleared.
    watchFd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watchFd_ >= 0 &&
        inotify_add_watch(watchFd_, name, IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
        ::close(watchFd_);
        watchFd_ = -1;
    }
    if (!linkPath_.empty() && !Link(error)) {
        Close();
        return false;
    }
    return true;
}

bool SimLine::Link(std::string& error) {
    struct stat st {};
    if (lstat(linkPath_.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        error = linkPath_ + " exists and is not a symbolic link; not replacing it";
        return false;
    }
    // Link under a temporary name and rename it over the old link, so the path never dangles
    // half-way and an old link is replaced in one step.
    const std::string temp = linkPath_ + ".lmsim-" + std::to_string(getpid());
    ::unlink(temp.c_str());
    if (::symlink(portPath_.c_str(), temp.c_str()) != 0) {
        error = Errno("symlink " + linkPath_);
        return false;
    }
    if (::rename(temp.c_str(), linkPath_.c_str()) != 0) {
        error = Errno("rename to " + linkPath_);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool SimLine::OpenDevice(std::string& error) {
    const int fd = ::open(devicePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = Errno("open " + devicePath_);
        return false;
    }
    if (!isatty(fd)) {
        error = devicePath_ + " is not a serial device";
        ::close(fd);
        return false;
    }
    HartLineSettings(fd);
    tcflush(fd, TCIOFLUSH);
    fd_ = fd;
    portPath_ = devicePath_;
    return true;
}

void SimLine::PeerEvents() {
    if (watchFd_ < 0)
        return;
    alignas(inotify_event) char buffer[4096];
    bool closed = false;
    for (;;) {
        const ssize_t n = ::read(watchFd_, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->mask & IN_OPEN)
                ++peers_;
            if (event->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) {
                peers_ = peers_ > 0 ? peers_ - 1 : 0;
                closed = true;
            }
            if (event->mask & IN_Q_OVERFLOW) {
                // Events were lost: the count is unknown, so it starts again from nobody.
                peers_ = 0;
                closed = true;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    // Only the simulator's own descriptor is left: nobody may keep the line to himself.
    if (closed && peers_ == 0 && slaveFd_ >= 0)
        ::ioctl(slaveFd_, TIOCNXCL);
}

void SimLine::Close() {
    if (watchFd_ >= 0)
        ::close(watchFd_);
    watchFd_ = -1;
    peers_ = 0;
    if (fd_ < 0)
        return;
    if (!linkPath_.empty() && devicePath_.empty()) {
        // Remove the link only while it still points at this line: another simulator may have
        // taken the path over meanwhile.
        char target[256] = {};
        const ssize_t n = ::readlink(linkPath_.c_str(), target, sizeof target - 1);
        if (n > 0 && portPath_ == std::string(target, static_cast<std::size_t>(n)))
            ::unlink(linkPath_.c_str());
    }
    ::close(fd_);
    fd_ = -1;
    if (slaveFd_ >= 0)
        ::close(slaveFd_);
    slaveFd_ = -1;
}

} // namespace lmsim
