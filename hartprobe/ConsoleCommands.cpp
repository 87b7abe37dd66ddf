/*
 * Turns typed lines into work on the application and the exchange. ConsoleCommands wraps each row
 * of a local table in a closure that binds the three objects and the command word, so the caller
 * only passes the line. The handlers parse the line themselves and throw EProbeError for input
 * they refuse. Sending handlers block in TDataManager::Send until the exchange has ended; a series
 * of sends also polls a flag set by the SIGINT handler.
 */
#include "ConsoleCommands.h"

#include "DataExchange.h"
#include "ProbeError.h"
#include "Protocol.h"
#include "TextConv.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <csignal>

namespace {

// What the commands work on.
struct TConsole {
    TApplication& Application;
    TDataManager& Exchange;
    const TProtocol& Protocol;
};

// A command's handler: the whole line as typed and the command's word.
using THandler = void (*)(const TConsole& console, const QString& line, const QString& word);

[[noreturn]] void BadParameters() {
    throw EProbeError(hart::TErrorKind::Input, QStringLiteral("Параметры не верны"));
}

// Throws instead of returning a default, so a caller that gets a value got a parsed number. Its
// range is left to the caller, as SetPreambles does for negatives.
int IntArgument(const QString& line, const QString& word) {
    int value = 0;
    if (!probe::TryParseInt(ActionArgument(line, word), value))
        BadParameters();
    return value;
}

// Ctrl+C during a series of repetitions ends the series after the exchange on the line; at
// the prompt it keeps its usual meaning, so the handler is installed for the series only.
std::atomic<bool> g_interrupted = false;

// A signal handler may do very little, so this one only stores the flag; Pause and the loop in
// SendCommand poll it.
extern "C" void OnInterrupt(int) {
    g_interrupted = true;
}

class TSeriesInterrupt {
public:
    TSeriesInterrupt() {
        // Cleared before the handler is installed: afterwards, a Ctrl+C arriving in between would
        // be lost. Without clearing, an interrupt from an earlier series would end this one at
        // once.
        g_interrupted = false;
        struct sigaction action = {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &previous_);
    }
    // Runs also when a send throws, so the prompt gets its former SIGINT behaviour back in that
    // case too.
    ~TSeriesInterrupt() { sigaction(SIGINT, &previous_, nullptr); }
    TSeriesInterrupt(const TSeriesInterrupt&) = delete;
    TSeriesInterrupt& operator=(const TSeriesInterrupt&) = delete;
    static bool Interrupted() { return g_interrupted; }

private:
    struct sigaction previous_ = {};
};

// Waits between two sends; returns early on Ctrl+C.
void Pause(int seconds) {
    // The wait is cut into 20 ms slices so that Ctrl+C is noticed soon even in a long period. A
    // period of 0 returns at once.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!TSeriesInterrupt::Interrupted() && std::chrono::steady_clock::now() < end)
        QThread::msleep(20);
}

TDeviceAddress AskAddress(const TConsole& console) {
    TApplication& app = console.Application;
    TDataManager& exchange = console.Exchange;
    // Asks until the text parses; there is no way out with a default. The frame format chosen with
    // "cf" decides which kind of address is asked for, and the address last held is passed to
    // PreType before the prompt.
    for (;;) {
        TDeviceAddress address;
        if (exchange.ShortFrame()) {
            app.PreType(exchange.ShortAddress().Text());
            if (ParseShortAddress(app.ReadLine(QStringLiteral("Номер устройства: ")), address))
                return address;
        } else {
            app.PreType(exchange.LongAddress().Text());
            if (ParseLongAddress(app.ReadLine(QStringLiteral("Адрес устройства: 0x")), address))
                return address;
        }
    }
}

[[noreturn]] void DataTooLong() {
    throw EProbeError(
        hart::TErrorKind::Input,
        QStringLiteral("Данные запроса длиннее %1 байт; запрос не отправлен").arg(hart::kMaxData));
}

// Asks for the input parameters in their order and encodes each behind the one before; offset is
// both the next write position and, at the end, the data length returned. The buffer must hold
// hart::kMaxData bytes.
int AskData(TApplication& app, const TCommand& command, uint8_t* data) {
    int offset = 0;
    // A pfText field of Length 0 has no size until it is typed, so it skips the early check and
    // EncodeParam finds out whether it fits. For other fields, with 26 bytes allowed and 24 used,
    // a field of 4 bytes is refused because 4 > 2.
    for (const TCommandParam& p : command.InParams) {
        // A field that cannot fit is refused before it is asked for.
        if (!(p.Format == pfText && p.Length == 0) &&
            ParamSize(p.Format, p.Length, QString()) > hart::kMaxData - offset)
            DataTooLong();
        const QString prompt = QStringLiteral("%1: %2").arg(
            p.Name, p.Format == pfBin ? QStringLiteral(", 0x") : QString());
        // Text that ValidateParam refuses brings the same prompt again; too much data ends the
        // whole command instead.
        for (;;) {
            QString text = app.ReadLine(prompt);
            if (ValidateParam(text, p.Format, p.Length)) {
                try {
                    EncodeParam(text, p.Format, p.Length, data, hart::kMaxData, offset);
                } catch (const EProtocolError&) {
                    DataTooLong();
                }
                break;
            }
        }
    }
    return offset;
}

// ?
void Help(const TConsole& console, const QString&, const QString&) {
    TApplication& app = console.Application;
    // Taken from the application's command list, so a new table row shows up here by itself. The
    // trimming removes the blank left behind a word without arguments.
    for (const TConsoleCommand& command : app.Commands())
        app.Print(QStringLiteral("%1 - %2").arg((command.Word + u' ' + command.Arguments).trimmed(),
                                                command.Help),
                  true, false);
}

// l
void ListCommands(const TConsole& console, const QString&, const QString&) {
    TApplication& app = console.Application;
    const TProtocol& protocol = console.Protocol;
    app.Print(QStringLiteral("Команды протокола:"), true, false);
    for (int i = 0; i < protocol.CommandCount(); ++i)
        app.Print(
            QStringLiteral("%1: %2").arg(protocol.Commands(i).Id).arg(protocol.Commands(i).Desc),
            true, false);
}

// s
void SendCommand(const TConsole& console, const QString& line, const QString&) {
    TDataManager& exchange = console.Exchange;
    const std::vector<QString> words = TApplication::SplitWords(line);
    int number = 0;
    if (words.size() < 2 || !probe::TryParseInt(words[1], number))
        BadParameters();
    // A repeat count needs its period: "s 3" sends once, "s 3 5 2" sends five times with pauses of
    // 2 seconds, and "s 3 5" is refused. Words after the fourth are ignored.
    if (words.size() == 3)
        throw EProbeError(hart::TErrorKind::Input, QStringLiteral("Недостаточно параметров"));
    int count = 1, period = 0;
    if (words.size() >= 4 && (!probe::TryParseInt(words[2], count) ||
                              !probe::TryParseInt(words[3], period) || period < 0))
        BadParameters();
    // Looked up before any question is asked, so an unknown number costs the user no typing.
    const TCommand* command = console.Protocol.FindCommand(number);
    if (!command)
        throw EProbeError(hart::TErrorKind::Input, QStringLiteral("Нейзвестная команда"));

    // Address and data are asked for once and used for all repetitions.
    const TDeviceAddress address = AskAddress(console);
    uint8_t data[hart::kMaxData] = {};
    const int length = AskData(console.Application, *command, data);

    // A single send installs no handler, so Ctrl+C keeps its usual effect during it. A count of 0
    // or less sends nothing.
    if (count <= 1) {
        if (count == 1)
            exchange.Send(static_cast<uint16_t>(number), address, length, data);
        return;
    }
    TSeriesInterrupt interrupt;
    for (int i = 0; i < count; ++i) {
        // Returns when the exchange has ended, so the period runs from that end to the next send,
        // not from send to send. Three repetitions have two pauses.
        exchange.Send(static_cast<uint16_t>(number), address, length, data);
        if (i + 1 < count)
            Pause(period);
        // Tested after the pause, so one check covers a Ctrl+C during the exchange and during the
        // wait.
        if (TSeriesInterrupt::Interrupted()) {
            console.Application.Print(QString(), true, false);
            console.Application.Print(QStringLiteral("Серия повторов прервана"), true, false);
            return;
        }
    }
}

// n
void SetPort(const TConsole& console, const QString& line, const QString& word) {
    console.Exchange.SetPort(IntArgument(line, word));
}

// p
void SetPreambles(const TConsole& console, const QString& line, const QString& word) {
    const int count = IntArgument(line, word);
    // Zero is allowed and asks for requests without preambles.
    if (count < 0)
        BadParameters();
    console.Exchange.SetPreambles(count);
}

// f
void SetLogFile(const TConsole& console, const QString& line, const QString& word) {
    console.Application.SetLogFile(ActionArgument(line, word));
}

// cf
void SetCommandFormat(const TConsole& console, const QString& line, const QString& word) {
    const QString arg = ActionArgument(line, word);
    // Case is ignored; other text, an empty argument included, is refused.
    if (arg.compare(QLatin1String("l"), Qt::CaseInsensitive) == 0)
        console.Exchange.SetShortFrame(false);
    else if (arg.compare(QLatin1String("s"), Qt::CaseInsensitive) == 0)
        console.Exchange.SetShortFrame(true);
    else
        BadParameters();
}

// r
void Repeat(const TConsole& console, const QString&, const QString&) {
    TDataManager& exchange = console.Exchange;
    // The port is opened by the first send, so while it has never been open there is no request to
    // repeat.
    if (!exchange.PortOpened())
        throw EProbeError(hart::TErrorKind::Input,
                          QStringLiteral("Нет информации о последней команде"));
    const std::array<uint8_t, hart::kMaxData> data = exchange.LastData();
    // The format is that of the last request, not the current "cf" setting, and DoSend stored the
    // address used under that same format. The separate getters fit together because the console
    // thread waits in Send while a request is being recorded.
    exchange.Send(exchange.LastCommand(),
                  exchange.LastShort() ? exchange.ShortAddress() : exchange.LongAddress(),
                  exchange.LastDataLength(), data.data());
}

// q
void Quit(const TConsole& console, const QString&, const QString&) {
    console.Application.Quit();
}

} // namespace

QString ActionArgument(const QString& line, const QString& word) {
    // The character behind the word is skipped without being looked at: "n 7" gives "7". A bare
    // "n" starts beyond the end, which yields an empty string.
    QString arg = line.mid(word.size() + 1);
    qsizetype start = 0, end = arg.size();
    while (start < end && arg[start].unicode() <= ' ')
        ++start;
    while (end > start && arg[end - 1].unicode() <= ' ')
        --end;
    // Blanks inside the argument stay, so a log file name may contain spaces.
    return arg.mid(start, end - start);
}

std::vector<TConsoleCommand> ConsoleCommands(TApplication& application, TDataManager& dataManager,
                                             const TProtocol& protocol) {
    const TConsole console{application, dataManager, protocol};
    // A new command needs only a handler and a row here. The texts hold Cyrillic letters and are
    // therefore converted with fromUtf8 below.
    const struct {
        const char* word;
        const char* arguments;
        const char* help;
        THandler handler;
    } table[] = {
        {"?", "", "Справка", Help},
        {"l", "", "Список команд", ListCommands},
        {"s", "<номер команды> [<кол-во повторов> <период, с>]", "Отправка команды", SendCommand},
        {"n", "<номер COM-порта>", "Установка порта", SetPort},
        {"p", "<кол-во преамбул>", "Установка количества преамбул в запросе", SetPreambles},
        {"f", "<имя файла>", "Назначить лог-файл", SetLogFile},
        {"cf", "<формат команды: l - длинная, s - короткая>", "Установка формата команды",
         SetCommandFormat},
        {"r", "", "Повторить последнюю команду", Repeat},
        {"q", "", "Выход", Quit},
    };
    std::vector<TConsoleCommand> commands;
    for (const auto& row : table) {
        const QString word = QString::fromUtf8(row.word);
        commands.push_back({word, QString::fromUtf8(row.arguments), QString::fromUtf8(row.help),
                            [console, word, handler = row.handler](const QString& line) {
                                handler(console, line, word);
                            }});
    }
    return commands;
}
