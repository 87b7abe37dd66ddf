// The logging service of one HART line: a station without a window, configured by logger.ini
// of its folder, told by signals (SIGTERM/SIGINT end it with the archive written, SIGHUP
// re-reads the address book and the settings) and reporting to systemd (ready, watchdog,
// status line) and to the log on standard error.
#pragma once

#include "LoggerSettings.h"

#include <QObject>
#include <QString>

#include <map>
#include <memory>

class QTimer;
class TSignalPipe;
class TAddressManager;
class TMeasItem;
struct TAppObjects;
namespace station {
class TStation;
}

class TLoggerService : public QObject {
public:
    // folder: logger.ini, devaddr.adr, Архив/, mqtt.ini, the journal.
    explicit TLoggerService(const QString& folder);
    ~TLoggerService() override;

    // How a start ends: running, or the exit status of a start that must not go on.
    enum class TStart {
        Running = 0,
        BadSettings = 1, // logger.ini or devaddr.adr: correcting them is the only way on
        PortClosed = 69, // the port did not open: trying again later may succeed
    };
    // Reads the settings and the address book, opens the port, writes the journal into the
    // archive and starts polling. Otherwise one message naming the file and the problem
    // (nothing is polled then).
    TStart Start(QString* error);
    // The event loop until a termination signal; the archive is written before it returns.
    // The exit status.
    int Run();

private:
    void OnSignal(int signal);
    void Reload();
    // Periods and polls of the settings onto the poll tasks; devices the settings leave out
    // stop polling. The devices to poll at once.
    std::vector<int> ApplySettings();
    // Each device named in the settings has an entry in the book: empty, or the message of
    // the first that has none.
    QString CheckDevicesKnown(const TAddressManager& book) const;
    void OnRecord(const TMeasItem& record);
    void UpdateStatus();
    QString StatusText() const;
    void Stop();

    QString folder_;
    loggersettings::TLoggerSettings settings_;
    std::unique_ptr<TAppObjects> app_;
    std::unique_ptr<station::TStation> station_;
    std::unique_ptr<TSignalPipe> signals_;
    QTimer* watchdog_ = nullptr;
    // Per device: whether its last poll failed (the log says when it changes).
    std::map<int, bool> failing_;
    int answers_ = 0;
    int failures_ = 0;
    bool stopping_ = false;
};
