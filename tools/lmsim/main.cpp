// lmsim: simulates ЛМ-310 and ЛМ-320 analysers on a serial line for the HART programs.
// See docs/lmsim.md for the options and the control commands.
#include "Simulator.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Printed to stdout with exit status 0 for --help, and to stderr with status 2 after an unknown
// option, a missing value or a command line that names no device.
const char kUsage[] =
    "usage: lmsim [--link PATH | --device PATH] --analyser KIND:SERIAL[:POLL] ...\n"
    "             [--foreign MFR:TYPE:ID:POLL] ...\n"
    "             [--fast] [--turnaround MS] [--quiet] [--no-stdin] [--control FIFO]\n"
    "             [--fault \"TARGET MODES\"] [--set \"TARGET ITEM VALUE\"] [--exec LINE]\n"
    "  KIND is ЛМ-310 or ЛМ-320 (also LM-310, LM-320), SERIAL hexadecimal, POLL 0..15.\n"
    "  --foreign adds another maker's device answering command 0 (codes and ID hexadecimal).\n"
    "  Control commands are read from standard input; type 'help'.\n";

// Turns KIND:SERIAL[:POLL] into an Analyser appended to out. The append comes after every check
// has passed, so on false out is unchanged and error holds the text to print. The caller passes
// the same list for each --analyser option, which is how a repeated serial number is noticed.
bool ParseAnalyser(const std::string& text, std::vector<lmsim::Analyser>& out, std::string& error) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t colon; (colon = text.find(':', from)) != std::string::npos; from = colon + 1)
        parts.push_back(text.substr(from, colon - from));
    // The loop stores only what stands before a colon, so the last part is added here. Text
    // without a colon gives one part and is refused below.
    parts.push_back(text.substr(from));
    lmsim::Kind kind;
    if (parts.size() < 2 || parts.size() > 3 || !lmsim::Analyser::ParseKind(parts[0], kind)) {
        error = "bad analyser '" + text + "' (expected ЛМ-310:0A1B2C:1)";
        return false;
    }
    long serial = 0, polling = 0;
    // The 0x prefix makes the digits read as hexadecimal: 0A1B2C becomes 0x0A1B2C, which is
    // 662316. At most 8 digits are accepted, so the number fits the 32-bit cast below.
    if (parts[1].empty() || parts[1].size() > 8 ||
        !lmsim::ParseInt("0x" + parts[1], 0, 0xFFFFFFFFL, serial)) {
        error = "bad serial number '" + parts[1] + "' (hexadecimal digits)";
        return false;
    }
    // Without a third part polling keeps its initial 0.
    if (parts.size() == 3 && !lmsim::ParseInt(parts[2], 0, 15, polling)) {
        error = "bad polling address '" + parts[2] + "' (0..15)";
        return false;
    }
    for (const auto& a : out) {
        // Only the low 24 bits count as identity: with 0A1B2C in the list, 010A1B2C is refused as
        // a repeat.
        if (a.Serial() == (static_cast<uint32_t>(serial) & 0xFFFFFF)) {
            error = "serial number " + parts[1] + " given twice";
            return false;
        }
    }
    out.emplace_back(kind, static_cast<uint32_t>(serial), static_cast<uint8_t>(polling));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    lmsim::SimOptions options;
    std::string error;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as the option's value and advances i, so the main loop does not
        // read it as an option. It does so even if that argument starts with dashes.
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "lmsim: %s needs a value\n%s", arg.c_str(), kUsage);
                std::exit(2);
            }
            into = argv[++i];
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--link") {
            value(options.linkPath);
        } else if (arg == "--device") {
            value(options.devicePath);
        } else if (arg == "--analyser" || arg == "--analyzer") {
            value(v);
            if (!ParseAnalyser(v, options.analysers, error)) {
                std::fprintf(stderr, "lmsim: %s\n", error.c_str());
                return 2;
            }
        } else if (arg == "--foreign") {
            value(v);
            auto device = lmsim::ForeignDevice::Parse(v, error);
            if (!device) {
                std::fprintf(stderr, "lmsim: %s\n", error.c_str());
                return 2;
            }
            options.foreign.push_back(*device);
        } else if (arg == "--fast") {
            options.fast = true;
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "--control") {
            value(options.controlFifo);
        } else if (arg == "--no-stdin") {
            options.readStdin = false;
        } else if (arg == "--turnaround") {
            value(v);
            long ms = 0;
            if (!lmsim::ParseInt(v, 0, 60000, ms)) {
                std::fprintf(stderr, "lmsim: bad turnaround '%s'\n", v.c_str());
                return 2;
            }
            options.turnaroundMs = static_cast<int>(ms);
        } else if (arg == "--fault") {
            // "0A1B2C:status:0:0x81:5" and "0A1B2C status 0 0x81 5" mean the same.
            value(v);
            std::replace(v.begin(), v.end(), ':', ' ');
            // Queued as an ordinary control line, so --fault, --set and --exec share one list and
            // keep their command line order.
            options.startCommands.push_back("fault " + v);
        } else if (arg == "--set") {
            value(v);
            std::replace(v.begin(), v.end(), ':', ' ');
            options.startCommands.push_back("set " + v);
        } else if (arg == "--exec") {
            value(v);
            // Passed on unchanged, unlike --fault and --set, so colons in the line survive.
            options.startCommands.push_back(v);
        } else {
            std::fprintf(stderr, "lmsim: unknown option '%s'\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }
    if (options.analysers.empty() && options.foreign.empty()) {
        std::fprintf(stderr, "lmsim: no analyser given\n%s", kUsage);
        return 2;
    }
    // Done after all options are read, so the order of --foreign and --analyser does not matter.
    // An analyser given without POLL sits at address 0 and therefore blocks a foreign device at 0.
    for (std::size_t i = 0; i < options.foreign.size(); ++i) {
        const lmsim::ForeignDevice& d = options.foreign[i];
        bool taken = false;
        for (const lmsim::Analyser& a : options.analysers)
            taken = taken || a.PollingAddress() == d.PollingAddress();
        // Looking only at earlier foreign devices checks each pair once and keeps a device from
        // clashing with itself.
        for (std::size_t j = 0; j < i; ++j)
            taken = taken || options.foreign[j].PollingAddress() == d.PollingAddress();
        if (taken) {
            std::fprintf(stderr, "lmsim: polling address %u of the foreign device is taken\n",
                         d.PollingAddress());
            return 2;
        }
    }
    if (!options.linkPath.empty() && !options.devicePath.empty()) {
        std::fprintf(stderr, "lmsim: --link and --device exclude each other\n");
        return 2;
    }
    // The options are moved from here and must not be read afterwards. The result of Run becomes
    // the exit status.
    lmsim::Simulator simulator(std::move(options));
    return simulator.Run();
}
