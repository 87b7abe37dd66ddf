// TStation's daily archive: the write of a day, the roll-over at midnight with its retry, the
// end of the program and the readings put aside when the archive refuses them then.
#include "Station.h"

#include "AppObjects.h"
#include "ArchiveLine.h"
#include "LineAlarms.h"
#include "Project.h"
#include "RecordJournal.h"
#include "UnsavedArchive.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTimer>

#include <cstdio>

namespace station {

namespace {

// Standard error reaches the terminal or the service's log; nobody answers a box then.
void SayOnStandardError(const QString& text) {
    std::fputs(qUtf8Printable(QCoreApplication::applicationName() + QStringLiteral(": ") + text +
                              QLatin1Char('\n')),
               stderr);
}

} // namespace

std::vector<archive::TDeviceLines> TStation::ArchiveDevices(bool withLineTexts) const {
    // The texts of the archive lines only `withLineTexts`: the files put aside need them; the
    // day files write their lines from the fields, in each file's own format.
    std::vector<archive::TDeviceLines> devices;
    TProject* project = Project();
    if (!project || !app_.AddressBook)
        return devices;
    const QLocale locale;
    for (int i = 0; i < project->StreamCount(); ++i) {
        const TMeasStream* stream = project->StreamByIndex(i);
        if (!app_.AddressBook->FindItem(stream->DeviceNumber))
            continue;
        archive::TDeviceLines device;
        device.DeviceNumber = stream->DeviceNumber;
        device.Lines.reserve(static_cast<size_t>(stream->RecordCount()));
        device.Records.reserve(static_cast<size_t>(stream->RecordCount()));
        for (int r = 0; r < stream->RecordCount(); ++r) {
            const TMeasItem* record = stream->RecordByIndex(r);
            device.Records.push_back(FieldsOf(*record));
            device.Lines.emplace_back(record, withLineTexts
                                                  ? archiveline::Line(device.Records.back(), locale)
                                                  : QString());
        }
        devices.push_back(std::move(device));
    }
    return devices;
}

bool TStation::SaveArchive(const QDate& date) {
    archiveError_.clear();
    std::vector<const void*> taken;
    const bool ok = archive::WriteDay(filesFolder_, date, archiveline::Header(), ArchiveDevices(),
                                      *written_, &archiveError_, {}, &taken);
    if (journal_ && !taken.empty())
        journal_->Archived(taken, date);
    return ok;
}

void TStation::ReportOnStandardError() const {
    SayOnStandardError(QStringLiteral("архив не записан: %1").arg(archiveError_));
}

void TStation::PutArchiveAside(const QDate& date) {
    ReportOnStandardError();
    const QStringList report =
        archive::PutAside(unsavedFolder_, date, roller_->Now(), archiveline::Header(),
                          ArchiveDevices(true), *written_);
    for (const QString& line : report)
        SayOnStandardError(line);
    std::fflush(stderr);
}

bool TStation::RollOver() {
    // A run that failed keeps its date, so its retry fills the same day's files.
    const QDate date = pendingArchiveDate_.isValid() ? pendingArchiveDate_ : roller_->ArchiveDate();
    if (!SaveArchive(date)) {
        pendingArchiveDate_ = date;
        return false;
    }
    if (Events.AllCleared)
        Events.AllCleared();
    if (TProject* project = Project())
        project->ClearAll();
    if (journal_)
        journal_->AllCleared();
    ++recordsRemoved_;
    written_->Clear();
    pendingArchiveDate_ = QDate();
    archiveErrorShown_ = false;
    roller_->Done();
    return true;
}

void TStation::Tick() {
    alarms_->Retry();
    // Whoever shows the failure may run the event loop, where the timer keeps firing.
    if (archiving_ || finished_)
        return;
    if (!roller_->Due() && !pendingArchiveDate_.isValid())
        return;
    archiving_ = true;
    if (!RollOver() && !archiveErrorShown_) {
        // Told once; the run is retried every tick without writing a line twice.
        archiveErrorShown_ = true;
        if (Events.ArchiveFailed)
            Events.ArchiveFailed(archiveError_);
    }
    archiving_ = false;
}

bool TStation::ArchiveNow() {
    if (archiving_ || finished_)
        return false;
    if ((roller_->Due() || pendingArchiveDate_.isValid()) && !RollOver())
        return false;
    return SaveArchive(roller_->Now().date());
}

bool TStation::Finish(bool putAside) {
    if (finished_)
        return true;
    finished_ = true;
    if (tickTimer_)
        tickTimer_->stop();
    bool ok = true;
    // A roll-over that is due (or failed before) first takes its records to their day.
    if ((roller_->Due() || pendingArchiveDate_.isValid()) && !RollOver()) {
        ok = false;
        if (!archiveErrorShown_) {
            if (putAside)
                ReportOnStandardError();
            else if (Events.ArchiveFailed)
                Events.ArchiveFailed(archiveError_);
        }
    }
    const QDate today = roller_->Now().date();
    if (!SaveArchive(today)) {
        ok = false;
        if (putAside)
            PutArchiveAside(today);
        else if (Events.ArchiveFailed)
            Events.ArchiveFailed(archiveError_);
    }
    // Alarm events their files refused until now: put aside beside the readings, said on
    // standard error, never dropped without a word.
    if (alarms_->PendingCount() > 0) {
        ok = false;
        const QStringList report = alarms_->PutAside(unsavedFolder_);
        for (const QString& line : report)
            SayOnStandardError(line);
        std::fflush(stderr);
        if (!putAside && Events.ArchiveFailed && !report.isEmpty())
            Events.ArchiveFailed(report.join(QLatin1Char('\n')));
    }
    return ok;
}

void TStation::SaveLateRecords() {
    if (!finished_)
        return;
    bool pending = false;
    for (const archive::TDeviceLines& device : ArchiveDevices())
        pending = pending || archive::HasPending(device, *written_);
    // The event loop has ended: nobody answers now, the readings are put aside instead.
    const QDate today = roller_->Now().date();
    if (pending && !SaveArchive(today))
        PutArchiveAside(today);
}

} // namespace station
