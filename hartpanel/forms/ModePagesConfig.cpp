// The configuration of the current analyser in a file: saved, compared and restored through the
// settings page's own reads and writes (TModePages, ModePages.h). The file's format is
// SavedConfig.h's.
#include "AddressManager.h"
#include "BusyFlag.h"
#include "CommandSet.h"
#include "ControlPage.h"
#include "FileRead.h"
#include "FileSave.h"
#include "ModePages.h"
#include "SettingsInput.h"
#include "SettingsPage.h"
#include "UserDialogs.h"

#include <QPushButton>

#include <QDateTime>

namespace {

const QString kTitle = QStringLiteral("Конфигурация прибора");
const QString kFilter = QStringLiteral("Конфигурация прибора (*.ini);;Все файлы (*)");
// The limit is 1048576 bytes and is passed to the reader, ahead of any parsing.
constexpr qint64 kMaxConfigBytes = 1024 * 1024;

// Reads and checks a configuration file the operator picks; false after a box says why (or when
// the choice was cancelled).
bool PickConfig(const QString& title, changes::TSavedConfig* config) {
    const QString fileName = UserDialogs().OpenFileName(title, kFilter);
    // An empty name means the operator cancelled, so no box follows.
    if (fileName.isEmpty())
        return false;
    QByteArray bytes;
    QString reason;
    if (!fileio::ReadRegularFile(fileName, kMaxConfigBytes, &bytes, &reason)) {
        UserDialogs().Error(kTitle,
                            QStringLiteral("Не удалось прочитать %1: %2").arg(fileName, reason));
        return false;
    }
    // A separate message tells a file that was read but does not parse from one that could not be
    // read at all.
    if (!changes::ParseConfig(bytes, config, &reason)) {
        UserDialogs().Error(kTitle, QStringLiteral("Файл %1 повреждён: %2").arg(fileName, reason));
        return false;
    }
    return true;
}

} // namespace

// Reads the settings and the control parameters as one sequence and demands an answer to every
// step. Success means the stream was refreshed by this read, so a saved or compared configuration
// does not mix in older values.
bool TModePages::ReadWholeConfiguration() {
    if (busy_ || !links_.DataManager || !links_.CurrentDevice)
        return false;
    const int device = links_.CurrentDevice();
    const bool lm320 = CurrentIsLm320();
    std::vector<pages::TStep> steps = pages::SettingsReadSequence(lm320);
    // The control page's parameters (pHi, Ei, Ks) belong to the configuration too.
    for (pages::TStep& step : pages::ControlSequence(lm320))
        if (const auto* request = std::get_if<pages::TRequestStep>(&step))
            if (request->Request.Command == lmcmd::kReadParameter)
                steps.push_back(std::move(step));
    std::vector<TStepOutcome> outcomes(steps.size());
    {
        // The inner block ends the busy state before the error box opens and before the caller
        // goes on.
        TBusyFlag busy(busy_);
        ClearSettingsPage();
        ClearControlPage();
        Run(steps, device,
            {Settings->btSettingsRefresh, Settings->btSettingsApply, Control->btControl},
            &outcomes);
    }
    // A refusal fails the check just like silence or a request that was not sent, for instance
    // after a cancel. One such entry is enough: with ten steps and nine answers the result is
    // false, after a single box.
    for (const TStepOutcome& o : outcomes)
        if (!o.Sent || o.Outcome != changes::TOutcome::Answered) {
            UserDialogs().Error(kTitle, QStringLiteral("Прибор %1 не прочитан полностью: "
                                                       "конфигурация не сохранена и не "
                                                       "сравнивается.")
                                            .arg(DeviceText(device)));
            return false;
        }
    return true;
}

bool TModePages::SaveConfiguration() {
    if (busy_ || !links_.CurrentDevice || !links_.Addresses)
        return false;
    const int device = links_.CurrentDevice();
    const TAddressItem* item = links_.Addresses->FindItem(device);
    // The address-book entry is needed for the file's kind and serial number, so its absence ends
    // the call before any exchange.
    if (!item || !ReadWholeConfiguration())
        return false;
    // Looked up after the read, so the text is built from what the analyser has just answered.
    const TMeasStream* stream = CurrentStream();
    if (!stream)
        return false;
    // The suggested name joins kind and serial number, such as "ЛМ-310-0A1B2C.ini", so files of
    // different analysers do not propose the same name.
    const QString fileName = UserDialogs().SaveFileName(
        kTitle, kFilter, QStringLiteral("%1-%2.ini").arg(item->KindName, item->SerialNumber));
    if (fileName.isEmpty())
        return false;
    QString reason;
    if (!fileio::SaveFile(fileName,
                          changes::ConfigText(item->KindName, item->SerialNumber,
                                              QDateTime::currentDateTime(), *stream),
                          &reason)) {
        UserDialogs().Error(
            kTitle, QStringLiteral("Не удалось записать файл %1: %2").arg(fileName, reason));
        return false;
    }
    return true;
}

bool TModePages::CompareConfiguration(std::vector<changes::TConfigDifference>* differences) {
    if (busy_ || !links_.CurrentDevice)
        return false;
    changes::TSavedConfig saved;
    // The file is picked and parsed first: a cancelled choice or a damaged file ends the call
    // before the analyser is queried.
    if (!PickConfig(QStringLiteral("Сравнить с файлом"), &saved) || !ReadWholeConfiguration())
        return false;
    const TMeasStream* stream = CurrentStream();
    if (!stream)
        return false;
    const std::vector<changes::TConfigDifference> all = changes::Compare(*saved.Settings, *stream);
    QStringList lines;
    int differing = 0;
    for (const changes::TConfigDifference& d : all) {
        // The flag adds 0 or 1, so five settings with two marked as differing give 2. Equal
        // settings are listed too, with their own sign.
        differing += d.Differs;
        lines << QStringLiteral("%1 %2: в файле %3, в приборе %4")
                     .arg(d.Differs ? QStringLiteral("≠") : QStringLiteral("="), d.Name, d.Saved,
                          d.Now);
    }
    const QString head =
        QStringLiteral("Файл: %1 %2, сохранён %3.\nПрибор: %4.\nРазличий: %5.\n\n")
            .arg(saved.Kind, saved.Serial,
                 saved.Saved.isValid() ? saved.Saved.toString(QStringLiteral("dd.MM.yyyy HH:mm"))
                                       : QStringLiteral("(время не указано)"),
                 DeviceText(links_.CurrentDevice()))
            .arg(differing);
    if (differing)
        UserDialogs().Warning(kTitle, head + lines.join(QLatin1Char('\n')));
    else
        UserDialogs().Information(kTitle, head + lines.join(QLatin1Char('\n')));
    // Filled after the box closes, and left untouched on every return of false.
    if (differences)
        *differences = all;
    return true;
}

// Writes a file's settings into the current analyser. The kind is checked before anything is sent;
// then the analyser is read, and WriteSettings asks, writes and records.
bool TModePages::RestoreConfiguration() {
    if (busy_ || !links_.CurrentDevice || !links_.Addresses)
        return false;
    const int device = links_.CurrentDevice();
    const TAddressItem* item = links_.Addresses->FindItem(device);
    if (!item)
        return false;
    changes::TSavedConfig saved;
    if (!PickConfig(QStringLiteral("Восстановить конфигурацию"), &saved))
        return false;
    // Another kind is refused outright, while another serial number below only warns and goes on,
    // so a configuration can be carried over to a second analyser of the same kind.
    if (saved.Kind != item->KindName) {
        UserDialogs().Error(kTitle, QStringLiteral("Файл сохранён с прибора %1, а прибор %2 — "
                                                   "%3: конфигурация другого типа не "
                                                   "записывается.")
                                        .arg(saved.Kind, DeviceText(device), item->KindName));
        return false;
    }
    // Letter case is ignored: 0a1b2c and 0A1B2C are the same number and give no warning.
    if (saved.Serial.compare(item->SerialNumber, Qt::CaseInsensitive) != 0)
        UserDialogs().Warning(kTitle,
                              QStringLiteral("Файл сохранён с прибора с серийным номером "
                                             "%1, а у прибора %2 номер %3.")
                                  .arg(saved.Serial, DeviceText(device), item->SerialNumber));
    // What the analyser holds now is what the question compares with.
    {
        // The flag must be released before WriteSettings, which returns false at once while busy_
        // is set. Hence the block around the read.
        TBusyFlag busy(busy_);
        ClearSettingsPage();
        Run(pages::SettingsReadSequence(CurrentIsLm320()), device,
            {Settings->btSettingsRefresh, Settings->btSettingsApply});
    }
    // The file's settings become the same input the page gives, so one write path serves both.
    const pages::TSettingsInput values = input::StoredSettingsInput(*saved.Settings, QLocale());
    const bool written = WriteSettings(values);
    // The page was cleared before the read, so it is filled again from the stream also when the
    // operator declines the write.
    ShowStoredSettings();
    return written;
}
