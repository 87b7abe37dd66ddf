#include "LoggerService.h"

#include "AddressManager.h"
#include "AlarmKeeper.h"
#include "AppObjects.h"
#include "Comm32.h"
#include "DeviceRegistry.h"
#include "Errors.h"
#include "LM_310.h"
#include "LineSettings.h"
#include "SignalPipe.h"
#include "Station.h"
#include "SystemdNotify.h"
#include "TaskList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <set>

namespace {

const QString kSettingsName = QStringLiteral("logger.ini");
const QString kAddressBookName = QStringLiteral("devaddr.adr");
const QString kUnsavedName = QStringLiteral("Архив-несохранено");

// One line of the log: standard error reaches the journal under the service's unit.
void Say(const QString& text) {
    std::fputs(qUtf8Printable(text + QLatin1Char('\n')), stderr);
    std::fflush(stderr);
}

} // namespace

TLoggerService::TLoggerService(const QString& folder) : folder_(QDir(folder).absolutePath()) {}

TLoggerService::~TLoggerService() {
    station_.reset();
    if (app_)
        app_->Shutdown();
}

TLoggerService::TStart TLoggerService::Start(QString* error) {
    const QDir folder(folder_);
    if (!loggersettings::Read(folder.filePath(kSettingsName), settings_, error))
        return TStart::BadSettings;
    // A stop asked for during the start is handled once the event loop runs.
    signals_ = std::make_unique<TSignalPipe>([this](int signal) { OnSignal(signal); });
    // The address book is checked before the port is touched.
    const QString book = folder.filePath(kAddressBookName);
    if (!QFile::exists(book)) {
        *error =
            QStringLiteral("%1: файла адресной книги нет; без него опрашивать нечего.").arg(book);
        return TStart::BadSettings;
    }
    try {
        TDeviceRegistry registry;
        TAddressManager trial(registry);
        trial.LoadFromFile(book);
        if (const QString unknown = CheckDevicesKnown(trial); !unknown.isEmpty()) {
            *error = unknown;
            return TStart::BadSettings;
        }
    } catch (const EHartError& e) {
        *error = QStringLiteral("%1: %2").arg(book, e.Message());
        return TStart::BadSettings;
    }

    // The port of the settings, opened at once: a port that another program holds, or that
    // does not exist, stops the start with its reason (systemd tries again later).
    TDataManagerOptions link;
    const QString port = settings_.Port;
    link.PortName = [port](int) { return port; };
    link.LineControl = [this](int number) {
        comm32::TLineControl control;
        QString lineError;
        if (!serialports::ReadLineSettings(folder_, number, control, &lineError))
            Say(lineError);
        return control;
    };
    app_ = std::make_unique<TAppObjects>();
    try {
        app_->CreateLinkLayer(link);
    } catch (const ECommsError& e) {
        *error = QStringLiteral("Порт %1 не открылся: %2").arg(port, e.Message());
        app_.reset();
        return TStart::PortClosed;
    }
    AttachAnalyserModel(*app_);
    station_ = std::make_unique<station::TStation>(*app_, folder_, folder.filePath(kUnsavedName));
    const QString bookError = station_->LoadAddressBook();
    if (!bookError.isEmpty()) {
        *error = bookError;
        return TStart::BadSettings;
    }

    station_->Events.ArchiveFailed = [](const QString& reason) {
        Say(QStringLiteral("архив не записан: %1").arg(reason));
    };
    station_->Events.ReadingsAtRisk = [](const QString& reason) {
        Say(reason.isEmpty() ? QStringLiteral("Показания снова сохраняются надёжно")
                             : QStringLiteral("Показания не сохраняются надёжно: %1").arg(reason));
    };
    app_->TaskList->SetFailureReport([](int number, const QString& message) {
        Say(QStringLiteral("прибор %1: %2").arg(number).arg(message));
    });
    if (station_->StartPublishing())
        Say(QStringLiteral("показания публикуются по MQTT (mqtt.ini)"));
    const station::TStation::TRestoreReport restored = station_->Restore();
    for (const QString& warning : restored.Warnings)
        Say(warning);
    if (restored.Restored > 0)
        Say(QStringLiteral("Из журнала возвращено показаний: %1").arg(restored.Restored));
    if (TProject* project = station_->Project())
        project->AddRecordListener([this](const TMeasItem& record) { OnRecord(record); });
    station_->Alarms().AddListener([this,
                                    told = QString()](const alarms::TAlarmEvent& event) mutable {
        // "тревога: прибор 0 (0A1B2C) H возникла: pH 9,50 выше H 9,00"
        Say(QStringLiteral("тревога: прибор %1 (%2) %3 %4: %5%6")
                .arg(event.Device)
                .arg(event.Serial, alarms::KindName(event.Kind),
                     alarms::TransitionName(event.Transition), event.Text,
                     event.User.isEmpty() ? QString() : QStringLiteral(", %1").arg(event.User)));
        // A file that refuses events is told once per reason; the station retries each second.
        const QString error = station_->Alarms().FileError();
        if (!error.isEmpty() && error != told)
            Say(QStringLiteral("%1; событие хранится в памяти и будет записано повторно")
                    .arg(error));
        told = error;
    });

    const std::vector<int> first = ApplySettings();
    station_->Start();
    // The first polls once the event loop runs, one after the other.
    QTimer::singleShot(0, this,
                       [this, first] { station_->Resume(first, [this] { return !stopping_; }); });

    if (const auto interval = systemdnotify::WatchdogInterval(); interval.count() > 0) {
        watchdog_ = new QTimer(this);
        const auto half = std::chrono::duration_cast<std::chrono::milliseconds>(interval / 2);
        watchdog_->setInterval(std::max<int>(static_cast<int>(half.count()), 1));
        connect(watchdog_, &QTimer::timeout, this, [] { systemdnotify::Watchdog(); });
        watchdog_->start();
    }
    Say(QStringLiteral("порт %1, опрашиваемых приборов: %2").arg(port).arg(first.size()));
    systemdnotify::Ready(StatusText());
    return TStart::Running;
}

QString TLoggerService::CheckDevicesKnown(const TAddressManager& book) const {
    for (const loggersettings::TDeviceSettings& device : settings_.Devices)
        if (!book.FindItem(device.Number))
            return QStringLiteral("%1, строка %2: прибора %3 нет в адресной книге %4.")
                .arg(QDir(folder_).filePath(kSettingsName))
                .arg(device.Line)
                .arg(device.Number)
                .arg(QDir(folder_).filePath(kAddressBookName));
    return {};
}

std::vector<int> TLoggerService::ApplySettings() {
    // Set on each task as the settings say: a device left out, not polled, or without an entry
    // in the book stops; the others poll at their period.
    std::map<int, const loggersettings::TDeviceSettings*> wanted;
    for (const loggersettings::TDeviceSettings& device : settings_.Devices)
        if (app_->AddressBook->FindItem(device.Number))
            wanted[device.Number] = &device;
    for (int i = 0; i < app_->TaskList->Count(); ++i) {
        TTask* task = app_->TaskList->Items(i);
        const auto found = wanted.find(task->DeviceNumber());
        if (found == wanted.end() || !found->second->Poll)
            task->SetEnabled(false);
    }
    std::vector<int> polling;
    for (const auto& [number, device] : wanted) {
        TTask* task = app_->TaskList->FindTask(number);
        if (!task)
            task = app_->TaskList->AddTask(number, 0);
        task->SetInterval(MinutesToInterval(device->PeriodMinutes));
        if (device->Poll) {
            task->SetEnabled(true);
            polling.push_back(number);
        }
    }
    return polling;
}

void TLoggerService::OnRecord(const TMeasItem& record) {
    if (!record.Stream)
        return;
    const int number = record.Stream->DeviceNumber;
    const bool failed = record.IsFailure();
    failed ? ++failures_ : ++answers_;
    const auto known = failing_.find(number);
    if (known == failing_.end() ? failed : known->second != failed)
        Say(failed ? QStringLiteral("прибор %1: %2").arg(number).arg(record.StateText)
                   : QStringLiteral("прибор %1: отвечает").arg(number));
    failing_[number] = failed;
    UpdateStatus();
}

void TLoggerService::UpdateStatus() {
    systemdnotify::Status(StatusText());
}

QString TLoggerService::StatusText() const {
    const auto silent = std::count_if(failing_.begin(), failing_.end(),
                                      [](const auto& device) { return device.second; });
    return (QStringLiteral("порт %1; показаний: %2, без ответа: %3; не отвечают "
                           "сейчас: %4")
                .arg(settings_.Port)
                .arg(answers_)
                .arg(failures_)
                .arg(silent));
}

void TLoggerService::OnSignal(int signal) {
    if (signal == SIGHUP)
        Reload();
    else
        Stop();
}

void TLoggerService::Reload() {
    if (stopping_)
        return;
    systemdnotify::Reloading();
    QString error;
    loggersettings::TLoggerSettings fresh;
    if (!loggersettings::Read(QDir(folder_).filePath(kSettingsName), fresh, &error)) {
        // The running settings stay: a typing mistake does not stop the logging.
        Say(QStringLiteral("настройки не перечитаны: %1").arg(error));
        systemdnotify::Ready(StatusText());
        return;
    }
    if (fresh.Port != settings_.Port)
        Say(QStringLiteral("порт %1 сменится на %2 после перезапуска службы")
                .arg(settings_.Port, fresh.Port));
    fresh.Port = settings_.Port;
    settings_ = fresh;
    // A book that cannot be read whole leaves the running one; before another book takes
    // over, the day's readings go into the archive, so none of a device it drops is lost.
    const QString book = QDir(folder_).filePath(kAddressBookName);
    try {
        TAddressManager trial(*app_->Registry);
        trial.LoadFromFile(book);
        if (!station_->ArchiveNow())
            // The readings of a device the new book would drop would never be archived.
            Say(QStringLiteral("%1: адресная книга не перечитана: архив не записан: %2")
                    .arg(book, station_->ArchiveError()));
        else if (const QString bookError = station_->LoadAddressBook(); !bookError.isEmpty())
            Say(bookError);
    } catch (const EHartError& e) {
        Say(QStringLiteral("%1: адресная книга не перечитана: %2").arg(book, e.Message()));
    }
    if (const QString unknown = CheckDevicesKnown(*app_->AddressBook); !unknown.isEmpty())
        Say(unknown);
    std::set<int> before;
    for (int i = 0; i < app_->TaskList->Count(); ++i)
        if (app_->TaskList->Items(i)->Enabled())
            before.insert(app_->TaskList->Items(i)->DeviceNumber());
    const std::vector<int> polled = ApplySettings();
    Say(QStringLiteral("настройки и адресная книга перечитаны; опрашиваемых приборов: %1")
            .arg(polled.size()));
    // A device that starts polling now gives its first reading now, not a period later.
    std::vector<int> added;
    for (int number : polled)
        if (!before.count(number))
            added.push_back(number);
    if (!added.empty())
        QTimer::singleShot(
            0, this, [this, added] { station_->Resume(added, [this] { return !stopping_; }); });
    systemdnotify::Ready(StatusText());
}

void TLoggerService::Stop() {
    if (stopping_)
        return;
    stopping_ = true;
    systemdnotify::Stopping();
    if (watchdog_)
        watchdog_->stop();
    // The day's readings into the archive; what it refuses is put aside and named.
    station_->Finish(true);
    QCoreApplication::quit();
}

int TLoggerService::Run() {
    const int code = QCoreApplication::exec();
    Stop();
    // An exchange that was waiting when the loop ended may have brought a record.
    station_->SaveLateRecords();
    return code;
}
