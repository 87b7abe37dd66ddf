// hartlogger: polls the analysers of one HART line and keeps their readings (daily archive,
// journal, MQTT), without a window. Run by systemd as lm3-hart-logger@<line>.service, or by
// hand: hartlogger --folder <files folder>.
#include "LoggerService.h"
#include "StatusReport.h"
#include "SysError.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace {

const char kUsage[] =
    "Usage: hartlogger [--folder DIR]\n"
    "       hartlogger --status DIR\n"
    "Polls the analysers of one HART line as logger.ini in DIR names them and keeps their\n"
    "readings in DIR (daily archive, journal, MQTT when mqtt.ini is there).\n"
    "  --folder DIR   the files folder (default: the current folder)\n"
    "  --status DIR   prints the last reading of each device and today's failed polls\n"
    "  --version      prints the version\n";

int Usage(const char* problem) {
    std::fprintf(stderr, "hartlogger: %s\n%s", problem, kUsage);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // The machine's zone, named once: with TZ unset the C library reads /etc/localtime again at
    // every local-time conversion, and the start reads a day of archive lines. A zone changed
    // while the service runs takes effect at its restart.
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("hartlogger"));
    QCoreApplication::setApplicationVersion(QStringLiteral(HART_VERSION));
    // Every exchange of a line polled for months would fill the system's journal: the
    // traffic and the serial component's debug lines are off (QT_LOGGING_RULES switches them
    // on for a look at the wire).
    QLoggingCategory::setFilterRules(QStringLiteral("hart.*.debug=false"));

    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    QString folder = QDir::currentPath();
    bool status = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == QLatin1String("--version")) {
            std::printf("hartlogger %s\n", HART_VERSION);
            return 0;
        }
        if (arg == QLatin1String("--folder") || arg == QLatin1String("--status")) {
            if (i + 1 >= args.size())
                return Usage("a folder must follow the option");
            status = status || arg == QLatin1String("--status");
            folder = args[++i];
            continue;
        }
        return Usage("unknown argument");
    }

    if (status) {
        // The service keeps its folder to itself and its group: say so, rather than report
        // a folder that only looks empty.
        const QByteArray path = QFile::encodeName(folder);
        if (!QFileInfo(folder).isDir() || ::access(path.constData(), R_OK | X_OK) != 0) {
            std::fprintf(stderr, "hartlogger: %s\n",
                         qUtf8Printable(QStringLiteral("папка %1 не читается: %2 (папка службы "
                                                       "открыта её пользователю lm3-hart: sudo "
                                                       "hartlogger --status %1)")
                                            .arg(folder, syserror::Describe(errno))));
            return 1;
        }
        // Read only: the running service's files are not touched.
        const QStringList lines = statusreport::StatusLines(folder, QDate::currentDate());
        for (const QString& line : lines)
            std::printf("%s\n", qUtf8Printable(line));
        return 0;
    }

    TLoggerService service(folder);
    QString error;
    if (const auto started = service.Start(&error); started != TLoggerService::TStart::Running) {
        std::fprintf(stderr, "hartlogger: %s\n", qUtf8Printable(error));
        return static_cast<int>(started);
    }
    return service.Run();
}
