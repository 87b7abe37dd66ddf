/*
 * Turns the words of a fault command into a Fault, and a Fault back into text in the same clause
 * syntax. ParseFault fills a local Fault and copies it out only after the whole list was accepted,
 * so a rejected list leaves the caller's fault as it was. Its numbers go through ParseInt, which
 * applies the same rule to its own result. Active is the common test: ParseFault refuses a list
 * that leaves it false, and Describe prints "none" for it.
 */
#include "Fault.h"

#include <cerrno>
#include <cstdlib>

namespace lmsim {

bool ParseInt(const std::string& text, long min, long max, long& out) {
    if (text.empty())
        return false;
    // A bare "0x" is too short to count as hexadecimal; it is then read as decimal, stops at the
    // 'x' and is refused.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* begin = text.c_str() + (hex ? 2 : 0);
    // strtol itself would accept a sign or a leading space, so the first character is checked
    // here. "-5" is therefore refused even when min is negative.
    if (*begin == '\0' || *begin == '-' || *begin == '+' || *begin == ' ')
        return false;
    char* end = nullptr;
    // strtol reports overflow through errno but never clears it, so an old error would make a good
    // number fail.
    errno = 0;
    const long v = std::strtol(begin, &end, hex ? 16 : 10);
    if (*end != '\0' || errno != 0 || v < min || v > max)
        return false;
    out = v;
    return true;
}

// The optional members count as soon as they are set, whatever their value: "status 0 0" is an
// active fault. onlyCommand is left out because it only narrows a fault and does nothing by
// itself.
bool Fault::Active() const {
    return silent || fromAttempt > 0 || responseCode || deviceStatus || status48 || byteCount ||
           garbage || otherAddress || truncateAfter || lateMs > 0 || noiseBytes > 0 || hangup;
}

std::string Fault::Describe() const {
    if (!Active())
        return "none";
    std::string d;
    auto add = [&](const std::string& s) { d += (d.empty() ? "" : " ") + s; };
    if (onlyCommand)
        add("command " + std::to_string(*onlyCommand));
    if (silent)
        add("silent");
    if (fromAttempt > 0)
        add("from-attempt " + std::to_string(fromAttempt));
    if (responseCode || deviceStatus) {
        add("status " + std::to_string(responseCode.value_or(0)) + " " +
            std::to_string(deviceStatus.value_or(0)));
        // Appended without a word of its own, since it is the third number of the status clause,
        // as in "status 0 16 4".
        if (status48)
            d += " " + std::to_string(*status48);
    }
    if (byteCount)
        add("bytecount " + std::to_string(*byteCount));
    if (garbage)
        add("garbage");
    if (otherAddress)
        add("other-address");
    if (truncateAfter)
        add("truncate " + std::to_string(*truncateAfter));
    if (lateMs > 0)
        add("late " + std::to_string(lateMs));
    if (noiseBytes > 0)
        add("noise " + std::to_string(noiseBytes));
    if (hangup)
        add("hangup" + (hangupReopenMs >= 0 ? " " + std::to_string(hangupReopenMs) : ""));
    return d;
}

bool ParseFault(const std::vector<std::string>& w, Fault& out, std::string& error) {
    Fault f;
    if (w.empty()) {
        error = "fault needs a mode (or none)";
        return false;
    }
    // "none" counts only when it stands alone; among other words it ends up as an unknown fault.
    if (w.size() == 1 && w[0] == "none") {
        out = f;
        return true;
    }
    std::size_t i = 0;
    long v = 0;
    // Reads the number after a clause word; `optional` clauses may stand alone.
    auto number = [&](long min, long max, bool optional, long& into) {
        // The index moves on only when the next word was a number in range. In "late silent" the
        // word "silent" stays for the main loop, while in "late 0" the 0 is left over and then
        // refused as an unknown fault.
        if (i + 1 < w.size() && ParseInt(w[i + 1], min, max, into)) {
            ++i;
            return true;
        }
        if (!optional)
            error = "'" + w[i] + "' needs a number from " + std::to_string(min) + " to " +
                    std::to_string(max);
        return false;
    };
    for (; i < w.size(); ++i) {
        const std::string& c = w[i];
        if (c == "command") {
            if (!number(0, 65535, false, v))
                return false;
            f.onlyCommand = static_cast<uint16_t>(v);
        } else if (c == "silent") {
            f.silent = true;
        } else if (c == "from-attempt") {
            if (!number(1, 1000000, false, v))
                return false;
            f.fromAttempt = static_cast<int>(v);
        } else if (c == "status") {
            long rc = 0, ds = 0;
            if (!number(0, 255, false, rc))
                return false;
            if (!number(0, 255, false, ds))
                return false;
            f.responseCode = static_cast<uint8_t>(rc);
            f.deviceStatus = static_cast<uint8_t>(ds);
            if (number(0, 255, true, v))
                f.status48 = static_cast<uint8_t>(v);
        } else if (c == "bytecount") {
            if (!number(0, 255, false, v))
                return false;
            f.byteCount = static_cast<uint8_t>(v);
        } else if (c == "garbage") {
            f.garbage = true;
        } else if (c == "other-address") {
            f.otherAddress = true;
        } else if (c == "truncate") {
            if (!number(0, 1000, false, v))
                return false;
            f.truncateAfter = static_cast<int>(v);
        } else if (c == "late") {
            // The default goes in first, so that a bare "late" still makes the fault active.
            f.lateMs = kDefaultLateMs;
            if (number(1, 600000, true, v))
                f.lateMs = static_cast<int>(v);
        } else if (c == "noise") {
            f.noiseBytes = kDefaultNoiseBytes;
            if (number(1, 100, true, v))
                f.noiseBytes = static_cast<int>(v);
        } else if (c == "hangup") {
            f.hangup = true;
            // Without a number hangupReopenMs keeps -1, which differs from "hangup 0", a reopening
            // with no delay.
            if (number(0, 600000, true, v))
                f.hangupReopenMs = static_cast<int>(v);
        } else {
            error = "unknown fault '" + c + "'";
            return false;
        }
    }
    // Catches a list such as "command 3", which names a command but no misbehaviour.
    if (!f.Active()) {
        error = "no fault mode given";
        return false;
    }
    out = f;
    return true;
}

} // namespace lmsim
