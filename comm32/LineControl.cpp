/*
 * Turns RTS and DTR settings into text and back, and applies them to an open port. ReadLineControl
 * and WriteLineControl reach the stored values through functions the caller supplies.
 * ApplyLineControlAtOpen returns the RTS mode really in force, and that result, not the configured
 * one, has to go to WriteUnderLineControl with each block, since RS-485 may have fallen back to
 * keying. The device calls go through IModemControl, whose system version remembers the earlier
 * RS-485 settings until LeaveRs485.
 */
#include "LineControl.h"

#include <cerrno>
#include <ctime>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <map>
#include <mutex>

namespace comm32 {

QString RtsModeText(TRtsMode mode) {
    switch (mode) {
    case TRtsMode::Keyed:
        return QStringLiteral("Keyed");
    case TRtsMode::Rs485:
        return QStringLiteral("RS485");
    case TRtsMode::NotDriven:
        break;
    }
    return QStringLiteral("None");
}

QString DtrModeText(TDtrMode mode) {
    return mode == TDtrMode::Raised ? QStringLiteral("High") : QStringLiteral("Driver");
}

// Compares with the words RtsModeText gives, so what WriteLineControl stores reads back; " rs485 "
// is accepted as Rs485. Without a match `mode` keeps its value.
bool ParseRtsMode(const QString& text, TRtsMode& mode) {
    for (TRtsMode m : {TRtsMode::NotDriven, TRtsMode::Keyed, TRtsMode::Rs485}) {
        if (text.trimmed().compare(RtsModeText(m), Qt::CaseInsensitive) == 0) {
            mode = m;
            return true;
        }
    }
    return false;
}

bool ParseDtrMode(const QString& text, TDtrMode& mode) {
    for (TDtrMode m : {TDtrMode::Driver, TDtrMode::Raised}) {
        if (text.trimmed().compare(DtrModeText(m), Qt::CaseInsensitive) == 0) {
            mode = m;
            return true;
        }
    }
    return false;
}

bool ReadLineControl(const std::function<QString(const QString& key)>& read, TLineControl& control,
                     QString* error) {
    // Filled aside and copied at the end, so a bad value leaves the caller's `control` untouched.
    // A key that reads empty keeps the default of a fresh TLineControl, not what `control` held.
    TLineControl result;
    auto bad = [error](const char* key, const QString& text, const QString& expected) {
        if (error)
            *error = QStringLiteral("Неверное значение %1 в файле настроек: \"%2\" (%3)")
                         .arg(QLatin1String(key), text, expected);
        return false;
    };
    const QString rts = read(QLatin1String(kRtsControlKey)).trimmed();
    if (!rts.isEmpty() && !ParseRtsMode(rts, result.Rts))
        return bad(kRtsControlKey, rts, QStringLiteral("None, Keyed или RS485"));
    for (auto [key, field] : {std::pair{kRtsDelayBeforeKey, &result.DelayBeforeMs},
                              std::pair{kRtsDelayAfterKey, &result.DelayAfterMs}}) {
        const QString text = read(QLatin1String(key)).trimmed();
        if (text.isEmpty())
            continue;
        // toInt clears `ok` for text that is not a whole number, so "5.5" is refused just as -1
        // is.
        bool ok = false;
        const int ms = text.toInt(&ok);
        if (!ok || ms < 0 || ms > kMaxRtsDelayMs)
            return bad(key, text, QStringLiteral("мс, от 0 до %1").arg(kMaxRtsDelayMs));
        *field = ms;
    }
    const QString dtr = read(QLatin1String(kDtrControlKey)).trimmed();
    if (!dtr.isEmpty() && !ParseDtrMode(dtr, result.Dtr))
        return bad(kDtrControlKey, dtr, QStringLiteral("Driver или High"));
    control = result;
    return true;
}

void WriteLineControl(const TLineControl& control,
                      const std::function<void(const QString& key, const QString& value)>& write) {
    write(QLatin1String(kRtsControlKey), RtsModeText(control.Rts));
    write(QLatin1String(kRtsDelayBeforeKey), QString::number(control.DelayBeforeMs));
    write(QLatin1String(kRtsDelayAfterKey), QString::number(control.DelayAfterMs));
    write(QLatin1String(kDtrControlKey), DtrModeText(control.Dtr));
}

std::string DescribeLineControl(const TLineControl& control) {
    std::string text;
    switch (control.Rts) {
    case TRtsMode::NotDriven:
        text = "RTS not driven";
        break;
    case TRtsMode::Keyed:
        text = "RTS keyed per block";
        break;
    case TRtsMode::Rs485:
        text = "RTS keyed by the kernel's RS-485 mode";
        break;
    }
    if (control.Rts != TRtsMode::NotDriven)
        text += ", " + std::to_string(control.DelayBeforeMs) + " ms before, " +
                std::to_string(control.DelayAfterMs) + " ms after the last character";
    text += control.Dtr == TDtrMode::Raised ? "; DTR held raised" : "; DTR as the driver sets it";
    return text;
}

std::chrono::microseconds CharacterTime(uint32_t baudRate, uint32_t dataBits, uint32_t stopBits) {
    if (baudRate == 0)
        return std::chrono::microseconds(0);
    // start, data, parity, stop
    const uint64_t bits = 1 + (dataBits == 0 ? 8 : dataBits) + 1 + (stopBits == 2 ? 2 : 1);
    // Rounds up, so the result is not shorter than the character: 8 data bits and one stop bit
    // make 11 bits, and at 1200 bit/s (11,000,000 + 1,199) / 1,200 gives 9,167 µs.
    return std::chrono::microseconds((bits * 1'000'000 + baudRate - 1) / baudRate);
}

namespace {

class TSystemModemControl : public IModemControl {
public:
    bool SetRts(int fd, bool raised) override { return SetLine(fd, TIOCM_RTS, raised); }
    bool SetDtr(int fd, bool raised) override { return SetLine(fd, TIOCM_DTR, raised); }
    bool Drain(int fd) override {
        // A signal may interrupt tcdrain before the output is out, so only other errors end the
        // wait.
        while (::tcdrain(fd) != 0) {
            if (errno != EINTR)
                return false;
        }
        return true;
    }
    void Sleep(std::chrono::microseconds time) override {
        if (time.count() <= 0)
            return;
        // Whole seconds and the rest in nanoseconds, which must stay below one second: 1,500,000
        // µs becomes 1 s and 500,000,000 ns.
        timespec left{static_cast<time_t>(time.count() / 1'000'000),
                      static_cast<long>(time.count() % 1'000'000) * 1000};
        // An interrupted nanosleep puts the remaining time in `left`, so the next round sleeps
        // only that.
        while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
        }
    }
    bool EnterRs485(int fd, int delayBeforeMs, int delayAfterMs) override {
        serial_rs485 before{};
        if (::ioctl(fd, TIOCGRS485, &before) != 0)
            return false;
        // Starts from the driver's present settings so that flags not named here survive. RTS is
        // set to be high while sending and low afterwards.
        serial_rs485 wanted = before;
        wanted.flags |= SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
        wanted.flags &= ~static_cast<__u32>(SER_RS485_RTS_AFTER_SEND);
        wanted.delay_rts_before_send = static_cast<__u32>(delayBeforeMs);
        wanted.delay_rts_after_send = static_cast<__u32>(delayAfterMs);
        if (::ioctl(fd, TIOCSRS485, &wanted) != 0)
            return false;
        // Saved only once the mode is in force, so LeaveRs485 does nothing for a port that never
        // entered it. The key is the descriptor number, which the system may reuse; LeaveRs485
        // therefore has to run before the device is closed.
        std::lock_guard lock(mutex_);
        saved_[fd] = before;
        return true;
    }
    void LeaveRs485(int fd) override {
        std::lock_guard lock(mutex_);
        const auto it = saved_.find(fd);
        if (it == saved_.end())
            return;
        ::ioctl(fd, TIOCSRS485, &it->second);
        saved_.erase(it);
    }

private:
    static bool SetLine(int fd, int line, bool raised) {
        // These requests set or clear just the given bit, so changing RTS leaves DTR as it is.
        return ::ioctl(fd, raised ? TIOCMBIS : TIOCMBIC, &line) == 0;
    }

    std::mutex mutex_;
    std::map<int, serial_rs485> saved_; // what each port had before its RS-485 mode
};

} // namespace

std::shared_ptr<IModemControl> SystemModemControl() {
    return std::make_shared<TSystemModemControl>();
}

TRtsMode ApplyLineControlAtOpen(IModemControl& modem, int fd, const TLineControl& control,
                                const TModemFailure& failed) {
    // Calls `failed` right after the failing call, while errno still holds its reason; OpenPort's
    // handler reads it there.
    auto report = [&failed](bool ok, const char* what) {
        if (!ok && failed)
            failed(what);
        return ok;
    };
    TRtsMode mode = control.Rts;
    // A refused RS-485 mode becomes Keyed here, so the next test also drops RTS for it and the
    // line starts idle. Failures to set RTS or DTR are reported but do not stop the open.
    if (mode == TRtsMode::Rs485 &&
        !report(modem.EnterRs485(fd, control.DelayBeforeMs, control.DelayAfterMs),
                "RS-485 mode not offered by the driver, RTS keyed per block instead: "))
        mode = TRtsMode::Keyed;
    if (mode == TRtsMode::Keyed)
        report(modem.SetRts(fd, false), "Unable to drop RTS: ");
    if (control.Dtr == TDtrMode::Raised)
        report(modem.SetDtr(fd, true), "Unable to raise DTR: ");
    return mode;
}

bool WriteUnderLineControl(IModemControl& modem, int fd, TRtsMode mode, const TLineControl& control,
                           std::chrono::microseconds characterTime,
                           const std::function<bool()>& write, const TModemFailure& failed) {
    // Under Rs485 the kernel switches RTS itself, and under NotDriven nobody does, so the block is
    // written directly.
    if (mode != TRtsMode::Keyed)
        return write();
    auto report = [&failed](bool ok, const char* what) {
        if (!ok && failed)
            failed(what);
    };
    using std::chrono::milliseconds;
    report(modem.SetRts(fd, true), "Unable to raise RTS: ");
    if (control.DelayBeforeMs > 0)
        modem.Sleep(milliseconds(control.DelayBeforeMs));
    const bool written = write();
    // With delays of 5 and 10 ms at 1200 bit/s and 11 bits a character, RTS rises, 5 ms pass, the
    // block is written and drained, then 9.167 ms and 10 ms pass before RTS falls. Dropping it
    // earlier could cut off the last character. A failed write skips the drain and these waits,
    // yet RTS still falls, so the modem is not left transmitting.
    if (written) {
        report(modem.Drain(fd), "Unable to drain the output: ");
        // tcdrain may return while the last character is still in the UART's shift register.
        modem.Sleep(characterTime);
        if (control.DelayAfterMs > 0)
            modem.Sleep(milliseconds(control.DelayAfterMs));
    }
    report(modem.SetRts(fd, false), "Unable to drop RTS: ");
    return written;
}

} // namespace comm32
