// Modem control of the serial component: how RTS and DTR are handled around the blocks it
// writes. The HART line is half duplex, and some RS-232 HART modems put their carrier on the
// line only while RTS is raised; they need RTS keyed for each block. Other modems (and USB
// ones) need nothing, which is the default: no modem-control call at all.
//
// The calls go through IModemControl, so that a test can record them without a line.
#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace comm32 {

enum class TRtsMode {
    NotDriven, // RTS left as it is (the default)
    Keyed,     // raised before each block, dropped after its last bit has left the line
    Rs485,     // the kernel's RS-485 mode (TIOCSRS485) keys RTS; Keyed where the driver lacks it
};

enum class TDtrMode {
    Driver, // left as the driver sets it (the default)
    Raised, // held raised while the port is open (some modems take their power from it)
};

struct TLineControl {
    TRtsMode Rts = TRtsMode::NotDriven;
    int DelayBeforeMs = 0; // from raising RTS to the first byte
    int DelayAfterMs = 0;  // from the last bit leaving the line to dropping RTS
    TDtrMode Dtr = TDtrMode::Driver;

    bool operator==(const TLineControl&) const = default;
};

inline constexpr int kMaxRtsDelayMs = 1000;

// Setting texts, as the ini files hold them (letter case ignored on reading): "None", "Keyed",
// "RS485"; "Driver", "High".
QString RtsModeText(TRtsMode mode);
QString DtrModeText(TDtrMode mode);
bool ParseRtsMode(const QString& text, TRtsMode& mode);
bool ParseDtrMode(const QString& text, TDtrMode& mode);

// The keys of the settings and reading them from any key store: `read` gives a key's text,
// empty when absent (absent keys keep the defaults). False with a Russian message naming the
// key and the text for a value that cannot be used; `control` is then unchanged.
inline constexpr const char* kRtsControlKey = "RtsControl";
inline constexpr const char* kRtsDelayBeforeKey = "RtsDelayBefore";
inline constexpr const char* kRtsDelayAfterKey = "RtsDelayAfter";
inline constexpr const char* kDtrControlKey = "DtrControl";
bool ReadLineControl(const std::function<QString(const QString& key)>& read, TLineControl& control,
                     QString* error);
void WriteLineControl(const TLineControl& control,
                      const std::function<void(const QString& key, const QString& value)>& write);

// One line for the component's log: "RTS not driven; DTR as the driver sets it",
// "RTS keyed per block, 5 ms before, 2 ms after the last character; DTR held raised", ...
std::string DescribeLineControl(const TLineControl& control);

// The line time of one character: start bit, data bits, parity bit and stop bits at the speed.
std::chrono::microseconds CharacterTime(uint32_t baudRate, uint32_t dataBits,
                                        uint32_t stopBits = 1);

class IModemControl {
public:
    virtual ~IModemControl() = default;
    virtual bool SetRts(int fd, bool raised) = 0;
    virtual bool SetDtr(int fd, bool raised) = 0;
    // Waits until the driver has sent everything written (tcdrain).
    virtual bool Drain(int fd) = 0;
    virtual void Sleep(std::chrono::microseconds time) = 0;
    // The kernel's RS-485 mode with RTS raised while sending and these delays; false when the
    // driver does not offer it. Leaving restores what the port had before.
    virtual bool EnterRs485(int fd, int delayBeforeMs, int delayAfterMs) = 0;
    virtual void LeaveRs485(int fd) = 0;
};

// ioctl (TIOCMBIS, TIOCMBIC, TIOCGRS485, TIOCSRS485), tcdrain and a sleep.
std::shared_ptr<IModemControl> SystemModemControl();

// Told of a modem-control call that failed, with the beginning of a log line ("Unable to
// raise RTS: "); errno holds the reason. May be empty.
using TModemFailure = std::function<void(const char* what)>;

// At opening, before the first block: the RS-485 mode entered, RTS dropped for keying (so the
// modem listens until a block goes out), DTR raised when asked. Returns the RTS mode in force:
// Keyed when the driver refused the RS-485 mode. The default makes no call.
TRtsMode ApplyLineControlAtOpen(IModemControl& modem, int fd, const TLineControl& control,
                                const TModemFailure& failed = {});

// Writes one block: `write` writes it all and says whether it did. With keying: RTS raised,
// the delay before, the block, tcdrain, the line time of one character (the last one may still
// be in the transmitter after tcdrain), the delay after, RTS dropped; RTS is dropped also when
// the write fails. Without keying (also in the kernel's RS-485 mode) only `write`.
bool WriteUnderLineControl(IModemControl& modem, int fd, TRtsMode mode, const TLineControl& control,
                           std::chrono::microseconds characterTime,
                           const std::function<bool()>& write, const TModemFailure& failed = {});

} // namespace comm32
