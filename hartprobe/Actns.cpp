/*
 * Implements what the console commands do once the loop has matched the first word of a line. An
 * Execute receives the line as typed, takes its own arguments out of it, either whole through
 * ActionArgument or word by word through SplitWords, and then acts on the shared Application,
 * DataManager and Protocol objects. Input that cannot be used is reported by throwing EProbeError,
 * so a command gives up before it has sent or set anything. Sending is the longest path: the
 * command is looked up, the address and the request data are asked for at the prompt, and then one
 * send or an interruptible series follows.
 */
#include "Actns.h"

#include "DataXchg.h"
#include "ProbeError.h"
#include "Prtcl.h"
#include "TextConv.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <csignal>

namespace {

// Being noreturn, it can end a branch in functions that must return a value, with no dummy return
// after the call.
[[noreturn]] void BadParameters() {
    throw EProbeError(hart::TErrorKind::Input, QStringLiteral("Параметры не верны"));
}

// Takes the argument as a whole, so the text after the number is part of what TryParseInt judges.
// The range is left to the caller.
int IntArgument(const QString& line, const QString& word) {
    int value = 0;
    if (!probe::TryParseInt(ActionArgument(line, word), value))
        BadParameters();
    return value;
}

// Ctrl+C during a series of repetitions ends the series after the exchange on the line; at
// the prompt it keeps its usual meaning, so the handler is installed for the series only.
std::atomic<bool> g_interrupted = false;

// Sets a flag and nothing more, because very little else is allowed inside a signal handler. Pause
// and the series loop poll the flag.
extern "C" void OnInterrupt(int) {
    g_interrupted = true;
}

// Scope guard for the SIGINT handler: the destructor puts the previous handling back however the
// series ends, including by an exception from Send. Copying is deleted because a second object
// would restore the handler twice.
class TSeriesInterrupt {
public:
    TSeriesInterrupt() {
        // Cleared before the handler goes in, so a Ctrl+C left over from an earlier series does
        // not end this one at once.
        g_interrupted = false;
        struct sigaction action = {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &previous_);
    }
    ~TSeriesInterrupt() { sigaction(SIGINT, &previous_, nullptr); }
    TSeriesInterrupt(const TSeriesInterrupt&) = delete;
    TSeriesInterrupt& operator=(const TSeriesInterrupt&) = delete;
    static bool Interrupted() { return g_interrupted; }

private:
    struct sigaction previous_ = {};
};

// Waits between two sends; returns early on Ctrl+C.
void Pause(int seconds) {
    // The steady clock keeps the wait right when the system time is changed. Sleeping in 20 ms
    // slices bounds how long a Ctrl+C goes unnoticed; a period of 0 returns without sleeping.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!TSeriesInterrupt::Interrupted() && std::chrono::steady_clock::now() < end)
        QThread::msleep(20);
}

// Repeats the question until the text parses as an address of the current frame kind. The stored
// address is offered for editing on every pass, since ReadLine uses up the pre-typed text. At the
// end of input ReadLine throws EAbort, which is what gets the user out of this loop without a
// valid address.
TDeviceAddress AskAddress() {
    TApplication& app = *Application;
    for (;;) {
        TDeviceAddress address;
        if (DataManager->ShortFrame()) {
            app.PreType(DataManager->ShortAddress().Text());
            if (ParseShortAddress(app.ReadLine(QStringLiteral("Номер устройства: ")), address))
                return address;
        } else {
            app.PreType(DataManager->LongAddress().Text());
            if (ParseLongAddress(app.ReadLine(QStringLiteral("Адрес устройства: 0x")), address))
                return address;
        }
    }
}

// Thrown while the data is still being collected, before Send is reached, which is why the message
// can say that the request was not sent.
[[noreturn]] void DataTooLong() {
    throw EProbeError(
        hart::TErrorKind::Input,
        QStringLiteral("Данные запроса длиннее %1 байт; запрос не отправлен").arg(hart::kMaxData));
}

// Fills `data` field by field in the order of InParams and returns the number of bytes used. The
// buffer must hold kMaxData bytes, the limit given to EncodeParam. The check before the prompt
// compares the field's size with the room left: with 3 bytes left, a 4-byte field is refused
// unasked. Text of length 0 has no size until it is typed, so it skips that check and relies on
// EncodeParam to throw.
int AskData(const TCommand& command, uint8_t* data) {
    int offset = 0;
    for (const TCommandParam& p : command.InParams) {
        // A field that cannot fit is refused before it is asked for.
        if (!(p.Format == pfText && p.Length == 0) &&
            ParamSize(p.Format, p.Length, QString()) > hart::kMaxData - offset)
            DataTooLong();
        const QString prompt = QStringLiteral("%1: %2").arg(
            p.Name, p.Format == pfBin ? QStringLiteral(", 0x") : QString());
        for (;;) {
            QString text = Application->ReadLine(prompt);
            // Text that does not validate leads to the same prompt again; fields already encoded
            // are kept.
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

} // namespace

// For "cf l" the word has 2 characters, so the argument starts at index 3 and is "l". A line with
// nothing after the word gives an empty string, since mid() past the end is empty. Blanks and
// quotes inside the argument stay.
QString ActionArgument(const QString& line, const QString& word) {
    QString arg = line.mid(word.size() + 1);
    qsizetype start = 0, end = arg.size();
    while (start < end && arg[start].unicode() <= ' ')
        ++start;
    while (end > start && arg[end - 1].unicode() <= ' ')
        --end;
    return arg.mid(start, end - start);
}

void RegisterActions(TApplication& application) {
    application.AddAction(&ActionClass<THelpAction>);
    application.AddAction(&ActionClass<TCommandListAction>);
    application.AddAction(&ActionClass<TSendCommandAction>);
    application.AddAction(&ActionClass<TSetPortAction>);
    application.AddAction(&ActionClass<TSetPreambulsAction>);
    application.AddAction(&ActionClass<TSetLogFileAction>);
    application.AddAction(&ActionClass<TSetCommandFormatAction>);
    application.AddAction(&ActionClass<TRepeatAction>);
    application.AddAction(&ActionClass<TQuitAction>);
}

// ?

QString THelpAction::Word() {
    return QStringLiteral("?");
}
QString THelpAction::Syntax() {
    return QString();
}
QString THelpAction::Description() {
    return QStringLiteral("Справка");
}
// Trimming drops the blank left after the word when a command has no syntax text, so "?" prints as
// "? - Справка".
void THelpAction::Execute(const QString&) {
    TApplication& app = *Application;
    for (int i = 0; i < app.ActionCount(); ++i) {
        const TAction* a = app.Actions(i);
        app.Print(QStringLiteral("%1 - %2").arg((a->Word() + u' ' + a->Syntax()).trimmed(),
                                                a->Description()),
                  true, false);
    }
}

// l

QString TCommandListAction::Word() {
    return QStringLiteral("l");
}
QString TCommandListAction::Syntax() {
    return QString();
}
QString TCommandListAction::Description() {
    return QStringLiteral("Список команд");
}
// With no protocol loaded the loop does not start and the heading is printed alone.
void TCommandListAction::Execute(const QString&) {
    TApplication& app = *Application;
    app.Print(QStringLiteral("Команды протокола:"), true, false);
    for (int i = 0; Protocol && i < Protocol->CommandCount(); ++i)
        app.Print(
            QStringLiteral("%1: %2").arg(Protocol->Commands(i).Id).arg(Protocol->Commands(i).Desc),
            true, false);
}

// s

QString TSendCommandAction::Word() {
    return QStringLiteral("s");
}
QString TSendCommandAction::Syntax() {
    return QStringLiteral("<номер команды> [<кол-во повторов> <период, с>]");
}
QString TSendCommandAction::Description() {
    return QStringLiteral("Отправка команды");
}
// Accepts "s 3" or "s 3 5 2", the latter sending command 3 five times with 2 seconds between
// sends. A repeat count without a period is refused, and words after the period are ignored.
// Everything on the line is checked, and the command looked up, before the user is asked for an
// address or data.
void TSendCommandAction::Execute(const QString& line) {
    const std::vector<QString> words = TApplication::SplitWords(line);
    int number = 0;
    if (words.size() < 2 || !probe::TryParseInt(words[1], number))
        BadParameters();
    if (words.size() == 3)
        throw EProbeError(hart::TErrorKind::Input, QStringLiteral("Недостаточно параметров"));
    int count = 1, period = 0;
    if (words.size() >= 4 && (!probe::TryParseInt(words[2], count) ||
                              !probe::TryParseInt(words[3], period) || period < 0))
        BadParameters();
    const TCommand* command = Protocol ? Protocol->FindCommand(number) : nullptr;
    if (!command)
        throw EProbeError(hart::TErrorKind::Input, QStringLiteral("Нейзвестная команда"));

    const TDeviceAddress address = AskAddress();
    uint8_t data[hart::kMaxData] = {};
    const int length = AskData(*command, data);

    // A single send runs without the interrupt guard, so Ctrl+C keeps its usual meaning there. A
    // count of zero or less sends nothing, though the address and data have been asked for by
    // then.
    if (count <= 1) {
        if (count == 1)
            DataManager->Send(static_cast<uint16_t>(number), address, length, data);
        return;
    }
    TSeriesInterrupt interrupt;
    for (int i = 0; i < count; ++i) {
        DataManager->Send(static_cast<uint16_t>(number), address, length, data);
        // No pause follows the last send: five repetitions make four waits. The flag is tested
        // after the wait, so a Ctrl+C during either the exchange or the pause stops the series
        // before the next send.
        if (i + 1 < count)
            Pause(period);
        if (TSeriesInterrupt::Interrupted()) {
            Application->Print(QString(), true, false);
            Application->Print(QStringLiteral("Серия повторов прервана"), true, false);
            return;
        }
    }
}

// n

QString TSetPortAction::Word() {
    return QStringLiteral("n");
}
QString TSetPortAction::Syntax() {
    return QStringLiteral("<номер COM-порта>");
}
QString TSetPortAction::Description() {
    return QStringLiteral("Установка порта");
}
void TSetPortAction::Execute(const QString& line) {
    DataManager->SetPort(IntArgument(line, Word()));
}

// p

QString TSetPreambulsAction::Word() {
    return QStringLiteral("p");
}
QString TSetPreambulsAction::Syntax() {
    return QStringLiteral("<кол-во преамбул>");
}
QString TSetPreambulsAction::Description() {
    return QStringLiteral("Установка количества преамбул в запросе");
}
// Negative counts are refused here; zero is passed on.
void TSetPreambulsAction::Execute(const QString& line) {
    const int count = IntArgument(line, Word());
    if (count < 0)
        BadParameters();
    DataManager->SetPreambles(count);
}

// f

QString TSetLogFileAction::Word() {
    return QStringLiteral("f");
}
QString TSetLogFileAction::Syntax() {
    return QStringLiteral("<имя файла>");
}
QString TSetLogFileAction::Description() {
    return QStringLiteral("Назначить лог-файл");
}
// The name is the rest of the line, so it may contain spaces: "f my log.txt" names "my log.txt". A
// bare "f" gives an empty name, which stops logging.
void TSetLogFileAction::Execute(const QString& line) {
    Application->SetLogFile(ActionArgument(line, Word()));
}

// cf

QString TSetCommandFormatAction::Word() {
    return QStringLiteral("cf");
}
QString TSetCommandFormatAction::Syntax() {
    return QStringLiteral("<формат команды: l - длинная, s - короткая>");
}
QString TSetCommandFormatAction::Description() {
    return QStringLiteral("Установка формата команды");
}
// The whole argument must be the one letter, in either case; "cf l x" is refused.
void TSetCommandFormatAction::Execute(const QString& line) {
    const QString arg = ActionArgument(line, Word());
    if (arg.compare(QLatin1String("l"), Qt::CaseInsensitive) == 0)
        DataManager->SetShortFrame(false);
    else if (arg.compare(QLatin1String("s"), Qt::CaseInsensitive) == 0)
        DataManager->SetShortFrame(true);
    else
        BadParameters();
}

// r

QString TRepeatAction::Word() {
    return QStringLiteral("r");
}
QString TRepeatAction::Syntax() {
    return QString();
}
QString TRepeatAction::Description() {
    return QStringLiteral("Повторить последнюю команду");
}
// Sends again with the number and data DataManager remembers, asking nothing. An unopened port is
// taken to mean that there is no last command.
void TRepeatAction::Execute(const QString&) {
    if (!DataManager->PortOpened())
        throw EProbeError(hart::TErrorKind::Input,
                          QStringLiteral("Нет информации о последней команде"));
    // A local copy, so the pointer handed to Send stays valid for the whole call and does not
    // depend on what LastData returns.
    const std::array<uint8_t, hart::kMaxData> data = DataManager->LastData();
    // LastShort picks the address, not the ShortFrame setting that AskAddress goes by.
    DataManager->Send(DataManager->LastCommand(),
                      DataManager->LastShort() ? DataManager->ShortAddress()
                                               : DataManager->LongAddress(),
                      DataManager->LastDataLength(), data.data());
}

// q

QString TQuitAction::Word() {
    return QStringLiteral("q");
}
QString TQuitAction::Syntax() {
    return QString();
}
QString TQuitAction::Description() {
    return QStringLiteral("Выход");
}
// Sets the quit flag; the loop ends when it tests the flag after this returns.
void TQuitAction::Execute(const QString&) {
    Application->Quit();
}
