/*
 * Writes diagnostic lines from several threads to one descriptor. Name and descriptor sit in one
 * mutex-guarded object, and LogLine writes only while both are set, so it stays silent before
 * OpenLogFile and after CloseLogFile. LogError builds its text and hands it to LogLine.
 */
#include "CommLog.h"

#include <QFile>

#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace comm32::commlog {

namespace {

// The mutex keeps lines whole across the threads that write them.
struct SharedLog {
    std::mutex mutex;
    QString name;
    int fd = -1;
};

SharedLog& Log() {
    static SharedLog log;
    return log;
}

} // namespace

void SetSharedLogName(const QString& name) {
    SharedLog& log = Log();
    std::lock_guard lock(log.mutex);
    log.name = name;
}

void OpenLogFile(const QString& name) {
    SharedLog& log = Log();
    std::lock_guard lock(log.mutex);
    if (log.fd >= 0)
        ::close(log.fd);
    log.fd =
        ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

void CloseLogFile() {
    SharedLog& log = Log();
    std::lock_guard lock(log.mutex);
    if (log.fd >= 0)
        ::close(log.fd);
    log.fd = -1;
}

void LogLine(const std::string& text) {
    SharedLog& log = Log();
    std::lock_guard lock(log.mutex);
    if (log.name.isEmpty() || log.fd < 0)
        return;
    std::string line;
    line.reserve(text.size() + 2);
    for (char c : text)
        line += static_cast<unsigned char>(c) < 0x80 ? c : '?';
    line += "\r\n";
    // A line that cannot be written is lost; the port keeps working.
    const ssize_t written = ::write(log.fd, line.data(), line.size());
    static_cast<void>(written);
}

void LogError(const char* prefix, int err) {
    if (err == 0) {
        LogLine(std::string(prefix) + " Out of memory");
        return;
    }
    // Null for a number the C library does not know; 9999 then gives "Unknown error 9999".
    const char* description = strerrordesc_np(err);
    LogLine(std::string(prefix) +
            (description ? std::string(description) : "Unknown error " + std::to_string(err)));
}

} // namespace comm32::commlog
