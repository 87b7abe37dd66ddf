/*
 * Handles the command line in two steps: ParseCommandLine turns the arguments into an action with
 * its port and device, and RunCommandLine carries that action out. Nothing is printed here: the
 * texts for output and errors and the exit code go back to the caller in a TCommandResult. Port
 * bindings are looked up and made in the link folder the caller passes.
 */
#include "PortCommands.h"

#include "SerialPorts.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>

namespace {

const QString kUsage = QStringLiteral(
    "Использование: hartprobe                    консоль (команды: ?)\n"
    "               hartprobe --list-ports       последовательные устройства и порты\n"
    "               hartprobe --bind-port N УСТРОЙСТВО  связать порт COMN с устройством\n"
    "               hartprobe --scan             найти приборы на линии (адреса опроса 0–15)\n");

QString ListText(const QString& linkFolder, const QString& root) {
    QString text = QStringLiteral("Последовательные устройства:\n");
    const auto devices = serialports::ListSerialDevices(root);
    if (devices.empty())
        text += QStringLiteral("  не найдены\n");
    for (const serialports::TSerialDevice& d : devices) {
        QString name = d.Path;
        if (d.Device != d.Path)
            name += QStringLiteral(" → ") + d.Device;
        text += QStringLiteral("  %1  %2\n").arg(name, d.Description());
    }

    text += QStringLiteral("Порты (%1):\n").arg(linkFolder);
    static const QRegularExpression comName(QStringLiteral("^COM([0-9]+)$"));
    QList<int> ports;
    // QDir::System keeps device files and links whose target is gone in the list, so a port stays
    // visible while its device is unplugged.
    for (const QString& name :
         QDir(linkFolder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch m = comName.match(name);
        // A number too large for an int converts to 0 and is skipped together with COM0.
        if (m.hasMatch() && m.captured(1).toInt() > 0)
            ports.append(m.captured(1).toInt());
    }
    // Sorted as numbers, because by name COM10 would come before COM2.
    std::sort(ports.begin(), ports.end());
    if (ports.isEmpty())
        text += QStringLiteral("  не связаны\n");
    for (int n : ports)
        text +=
            QStringLiteral("  COM%1 → %2\n").arg(n).arg(serialports::BoundDevice(linkFolder, n));
    return text;
}

} // namespace

// Expects the arguments without the program name. The first one selects the action, and surplus
// arguments are an error, not ignored.
TCommandLine ParseCommandLine(const QStringList& arguments) {
    TCommandLine line;
    if (arguments.isEmpty())
        return line;
    const QString& first = arguments.first();
    // Overwrites the action already stored in the line, so the branches below may set theirs
    // before they check the number of arguments.
    auto wrong = [&line](const QString& error) {
        line.Action = TCommandLine::Wrong;
        line.Error = error;
        return line;
    };
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        line.Action = TCommandLine::Help;
        return arguments.size() == 1 ? line : wrong(QStringLiteral("Лишние параметры"));
    }
    if (first == QLatin1String("--list-ports")) {
        line.Action = TCommandLine::ListPorts;
        return arguments.size() == 1 ? line : wrong(QStringLiteral("Лишние параметры"));
    }
    if (first == QLatin1String("--scan")) {
        line.Action = TCommandLine::Scan;
        return arguments.size() == 1 ? line : wrong(QStringLiteral("Лишние параметры"));
    }
    if (first == QLatin1String("--bind-port")) {
        if (arguments.size() != 3)
            return wrong(QStringLiteral("--bind-port ждёт номер порта и устройство"));
        bool ok = false;
        const int port = arguments[1].toInt(&ok);
        // Port numbers start at 1; text that is no number is caught by ok.
        if (!ok || port < 1)
            return wrong(QStringLiteral("Неверный номер порта: %1").arg(arguments[1]));
        line.Action = TCommandLine::BindPort;
        line.Port = port;
        line.Device = arguments[2];
        return line;
    }
    return wrong(QStringLiteral("Неизвестный параметр: %1").arg(first));
}

TCommandResult RunCommandLine(const TCommandLine& line, const QString& linkFolder,
                              const QString& root) {
    TCommandResult result;
    switch (line.Action) {
    // These two leave the result as it was constructed; running them is up to the caller.
    case TCommandLine::Console:
    case TCommandLine::Scan:
        break;
    case TCommandLine::Help:
        result.Out = kUsage;
        break;
    case TCommandLine::Wrong:
        // A wrong command line exits with 2 and shows the usage after the error, a binding that
        // fails exits with 1 and shows the error alone.
        result.ExitCode = 2;
        result.Err = QStringLiteral("Ошибка: %1\n").arg(line.Error) + kUsage;
        break;
    case TCommandLine::ListPorts:
        result.Out = ListText(linkFolder, root);
        break;
    case TCommandLine::BindPort: {
        QString error;
        if (!serialports::BindPort(linkFolder, line.Port, line.Device, &error)) {
            result.ExitCode = 1;
            result.Err = QStringLiteral("Ошибка: %1\n").arg(error);
        } else {
            // The device is looked up again after binding, so the message shows what the port is
            // now bound to and not just the argument.
            result.Out = QStringLiteral("COM%1 → %2\n")
                             .arg(line.Port)
                             .arg(serialports::BoundDevice(linkFolder, line.Port));
        }
        break;
    }
    }
    return result;
}
