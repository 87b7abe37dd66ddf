/*
 * Runs the analyser exchanges behind the control and settings pages. A button handler fixes the
 * device and its kind, takes a list of steps for them and hands it to Run, which locks the
 * controls and lets the steps send their requests through TIo. A write first asks the operator,
 * then pairs each request's outcome with the settings it changes, for the change record and the
 * report on the page. The busy_ flag is shared by all sequences: a start while it is set returns
 * at once, so two sequences cannot interleave.
 */
#include "ModePages.h"

#include "AddressManager.h"
#include "BusyFlag.h"
#include "ChangeLog.h"
#include "ControlPage.h"
#include "DataCore.h"
#include "DeviceKinds.h"
#include "Errors.h"
#include "Formatting.h"
#include "LoginName.h"
#include "Project.h"
#include "ResponseText.h"
#include "SettingsInput.h"
#include "SettingsPage.h"
#include "StatusIcon.h"
#include "UserDialogs.h"
#include "ViewManager.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <QDateTime>

#include <exception>
#include <optional>

namespace {

// Busy cursor and disabled controls for the duration of a page sequence, restored on every
// way out, also by an exception.
class TExchangeBracket {
public:
    explicit TExchangeBracket(const std::vector<QWidget*>& controls) {
        for (QWidget* w : controls)
            if (w) {
                // Null entries are dropped here, so callers may pass on whatever the link
                // callbacks return.
                controls_.emplace_back(w);
                w->setEnabled(false);
            }
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    // Undoes the constructor's work during stack unwinding too. The override cursor is a stack in
    // Qt, so this one restore has to match the one set above.
    ~TExchangeBracket() {
        QApplication::restoreOverrideCursor();
        for (const QPointer<QWidget>& w : controls_)
            if (w)
                w->setEnabled(true);
    }
    TExchangeBracket(const TExchangeBracket&) = delete;
    TExchangeBracket& operator=(const TExchangeBracket&) = delete;

private:
    // A QPointer turns null when its widget is deleted, so the destructor skips a control that
    // went away during the exchange.
    std::vector<QPointer<QWidget>> controls_;
};

// Puts the page into the host without margins. A host that already has a layout keeps it, because
// a widget accepts only one; otherwise the new layout belongs to the host. With a null host the
// page is left as it was constructed.
void Host(QWidget* host, QWidget* page) {
    if (!host)
        return;
    auto* layout = host->layout() ? host->layout() : new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
}

} // namespace

// The steps' way to the analyser: requests to one device number with the page's attempts.
// With outcomes to note, it also catches the answer of each request (an observer after the
// model and the view manager) to tell an answer from a refusal.
class TModePages::TIo : public pages::TPageIo, private IDataObserver {
public:
    TIo(TModePages& pages, int device, TSequenceProgress::TRun& run,
        std::vector<TStepOutcome>* outcomes)
        : pages_(pages), device_(device), run_(run), outcomes_(outcomes) {
        // Observing is needed only to tell a refusal from an answer, so a plain read does not
        // register. The destructor tests the same pointer, which keeps adding and removing in
        // balance.
        if (outcomes_)
            pages_.links_.DataManager->AddObserver(this);
    }
    ~TIo() override {
        if (outcomes_)
            pages_.links_.DataManager->RemoveObserver(this);
    }
    TIo(const TIo&) = delete;
    TIo& operator=(const TIo&) = delete;

    void SetSelector(int32_t selector) override { pages_.SetSelector(selector); }
    bool Send(const lmcmd::TRequest& request, int step) override {
        // Both members are set before the request because AnswerReceived fills caught_ while
        // Request is still running. Without the reset, an answer to an earlier step could be taken
        // for this one's.
        expected_ = request.Command;
        caught_.reset();
        const bool answered = pages_.links_.DataManager->Request(
            request.Command, device_, request.Data.data(), static_cast<int>(request.Data.size()),
            request.Attempts, run_.Control());
        // The step number indexes the outcome list, which callers size to one entry per step; a
        // number outside it is sent but not noted. If Request throws, this point is not reached
        // and the entry stays unsent.
        if (outcomes_ && step >= 0 && step < static_cast<int>(outcomes_->size())) {
            TStepOutcome& o = (*outcomes_)[static_cast<size_t>(step)];
            o.Sent = true;
            // NoAnswer is the starting value, replaced only when the request was answered. An
            // answer with response code 0 gives Answered; one with code 7 gives Refused and a
            // reply ending in "(код 7)". An answered request whose answer was not caught also
            // counts as Answered.
            o.Outcome = changes::TOutcome::NoAnswer;
            if (answered && caught_ && caught_->ResponseCode != 0) {
                o.Outcome = changes::TOutcome::Refused;
                o.Reply = QStringLiteral("%1 (код %2)")
                              .arg(StatusWordText(caught_->ResponseCode))
                              .arg(caught_->ResponseCode);
            } else if (answered) {
                o.Outcome = changes::TOutcome::Answered;
            }
        }
        return answered;
    }
    void RequestStarted(int index, int) override { run_.StartRequest(index); }
    bool Cancelled() const override { return run_.Cancelled(); }
    void MarkNoAnswer(pages::Icon icon) override {
        pages_.SetCommandStatus(pages_.IconOf(icon), TStatusIcon::kNoAnswer);
    }
    void ApplyEdit(pages::Edit edit) override { pages_.Settings->ApplyEdit(edit); }

private:
    void AnswerReceived(const THartAnswer& answer) override {
        // Answers of other commands or other devices can pass through the same data manager, so
        // both must match. The answer carries an address, which the address book turns back into a
        // device number; without an address book nothing is caught.
        if (answer.Command == expected_ && pages_.links_.Addresses &&
            pages_.links_.Addresses->FindNumberByAddress(answer.Address) == device_)
            caught_ = answer;
    }
    void LinkError() override {}
    void AnswerTimeout() override {}

    TModePages& pages_;
    int device_;
    TSequenceProgress::TRun& run_;
    std::vector<TStepOutcome>* outcomes_;
    uint16_t expected_ = 0;
    std::optional<THartAnswer> caught_;
};

TModePages::TModePages(TModePagesLinks links, QWidget* controlHost, QWidget* settingsHost)
    : links_(std::move(links)) {
    // The progress object needs the data manager before the first sequence, since Run builds its
    // TRun on it.
    Progress.SetEngine(links_.DataManager);
    Control = new TControlPage(controlHost);
    Settings = new TSettingsPage(settingsHost);
    Host(controlHost, Control);
    Host(settingsHost, Settings);
    // The page is the context object of each connection, so Qt drops the connection when the page
    // is destroyed.
    QObject::connect(Control->btControl, &QPushButton::clicked, Control,
                     [this] { RefreshControlPage(); });
    QObject::connect(Settings->btSettingsRefresh, &QPushButton::clicked, Settings,
                     [this] { btSettingsRefreshClick(); });
    QObject::connect(Settings->btSettingsApply, &QPushButton::clicked, Settings,
                     [this] { btSettingsApplyClick(); });
}

TModePages::~TModePages() {
    // The view manager outlives the window; it must not write into freed pages.
    if (links_.ViewManager)
        links_.ViewManager->Attach(nullptr, nullptr, nullptr);
}

// The project and the view manager each keep a selector; setting both here keeps them equal for
// the answers that follow.
void TModePages::SetSelector(int32_t selector) {
    if (links_.Project)
        links_.Project->Selector = selector;
    if (links_.ViewManager)
        links_.ViewManager->Selector = selector;
}

bool TModePages::CurrentIsLm320() const {
    // Without an address book, a device callback or an entry for the device the result is false,
    // so the pages fall back to the other kind.
    if (!links_.Addresses || !links_.CurrentDevice)
        return false;
    const TAddressItem* item = links_.Addresses->FindItem(links_.CurrentDevice());
    return item && item->DeviceClass == TDevice_LM_320::Class();
}

void TModePages::SetKind(bool lm320) {
    Control->SetKind(lm320);
    Settings->SetKind(lm320);
}

// The one table from a field to its widgets. A field has an edit, a list or, as Analog does, both;
// the unused pointer is null and callers must check it. The switch has no default, so a compiler
// can warn when a new field is not handled, and a value outside it gives three nulls.
TModePages::TFieldWidgets TModePages::WidgetsOf(pages::Icon field) const {
    using pages::Icon;
    TControlPage& c = *Control;
    TSettingsPage& s = *Settings;
    switch (field) {
    case Icon::ControlTempMeas:
        return {c.edControlTempMeas, nullptr, c.imgControlTempMeas};
    case Icon::ControlPHMeas:
        return {c.edControlPHMeas, nullptr, c.imgControlPHMeas};
    case Icon::ControlLower:
        return {c.edControlLower, nullptr, c.imgControlLower};
    case Icon::ControlHigh:
        return {c.edControlHigh, nullptr, c.imgControlHigh};
    case Icon::ControlAverage:
        return {c.edControlAverage, nullptr, c.imgControlAverage};
    case Icon::ControlAnalogAct:
        return {c.edAnalogAct, nullptr, c.imgControlAnalogAct};
    case Icon::ControlpHi:
        return {c.edControlpHi, nullptr, c.imgControlpHi};
    case Icon::ControlEi:
        return {c.edControlEi, nullptr, c.imgControlEi};
    case Icon::ControlS:
        return {c.edControlS, nullptr, c.imgControlS};
    case Icon::ControlMeasEl:
        return {c.edControlMeasEl, nullptr, c.imgControlMeasEl};
    case Icon::ControlCompEl:
        return {c.edControlCompEl, nullptr, c.imgControlCompEl};
    case Icon::TempMeasKind:
        return {nullptr, s.cbTempMeas, s.imgTempMeasKind};
    case Icon::TempMeas:
        return {s.edTempMeas, nullptr, s.imgTempMeas};
    case Icon::RangeUnits:
        return {nullptr, s.cbRangeUnits, s.imgRangeUnits};
    case Icon::Lower:
        return {s.edLower, nullptr, s.imgLower};
    case Icon::High:
        return {nullptr, s.cbHigh, s.imgHigh};
    case Icon::Average:
        return {s.edAverage, nullptr, s.imgAverage};
    case Icon::Analog:
        return {s.edAnalogValue, s.cbAnalog, s.imgAnalog};
    case Icon::MeasEl:
        return {nullptr, s.cbMeasEl, s.imgMeasEl};
    case Icon::ResistLow1:
        return {s.edResistLow1, nullptr, s.imgResistLow1};
    case Icon::ResistHigh1:
        return {s.edResistHigh1, nullptr, s.imgResistHigh1};
    case Icon::CompEl:
        return {nullptr, s.cbCompEl, s.imgCompEl};
    case Icon::ResistLow2:
        return {s.edResistLow2, nullptr, s.imgResistLow2};
    case Icon::ResistHigh2:
        return {s.edResistHigh2, nullptr, s.imgResistHigh2};
    case Icon::GradAllow:
        return {nullptr, s.cbGradAllow, s.imgGradAllow};
    }
    return {};
}

void TModePages::SetCommandStatus(TStatusIcon* icon, uint16_t status) {
    // IconOf gives null for a field that is not in the table, and UpdateStatusHint uses its icon
    // unchecked.
    if (!icon)
        return;
    icon->SetStatus(status);
    UpdateStatusHint(icon);
}

void TModePages::UpdateStatusHint(TStatusIcon* icon) {
    // The number is captured by value, so the text is built for the device that was current at
    // this moment; -1 stands for none.
    const int device = links_.CurrentDevice ? links_.CurrentDevice() : -1;
    icon->UpdateStatusHint([this, device](uint16_t status) {
        // Every icon an answer sets shares one additional-status read (the model's texts).
        if (links_.Project)
            return links_.Project->ResponseText(status, device);
        if (!links_.DataManager || !links_.Addresses)
            return StatusWordText(status);
        return ResponseText(status, device, *links_.DataManager, *links_.Addresses);
    });
}

void TModePages::ReportError(const QString& message) const {
    UserDialogs().Error(QStringLiteral("ЛМ-3 HART"), message);
}

// Runs one sequence to its end or its first exception. Exceptions derived from the two caught
// types become a message box and do not reach the caller, so WriteSettings can still record the
// requests that went out before the failure. Steps not reached keep Sent false in the outcomes.
void TModePages::Run(const std::vector<pages::TStep>& steps, int device,
                     const std::vector<QWidget*>& buttons, std::vector<TStepOutcome>* outcomes) {
    std::vector<QWidget*> controls = buttons;
    if (links_.DeviceList)
        controls.push_back(links_.DeviceList());
    if (links_.PageControl)
        controls.push_back(links_.PageControl());
    // The order of these three locals matters, as they are destroyed in reverse: the observer is
    // removed first, then the progress run ends, and the controls come back last.
    TExchangeBracket bracket(controls);
    TSequenceProgress::TRun run(Progress, pages::RequestCount(steps));
    TIo io(*this, device, run, outcomes);
    try {
        pages::RunSteps(steps, io);
    } catch (const EHartError& e) {
        ReportError(e.Message());
    } catch (const std::exception& e) {
        ReportError(QString::fromLocal8Bit(e.what()));
    }
}

void TModePages::RefreshControlPage() {
    // A second start from inside a running sequence's wait (a device change by the address
    // dialog) would interleave two sequences on one page.
    if (busy_ || !links_.DataManager || !links_.CurrentDevice)
        return;
    TBusyFlag busy(busy_);
    // Device and kind are read once, before the first request, so the whole sequence is built for
    // and sent to the same analyser.
    const int device = links_.CurrentDevice();
    const bool lm320 = CurrentIsLm320();
    ClearControlPage();
    Run(pages::ControlSequence(lm320), device, {Control->btControl});
}

void TModePages::btSettingsRefreshClick() {
    if (busy_ || !links_.DataManager || !links_.CurrentDevice)
        return;
    TBusyFlag busy(busy_);
    const int device = links_.CurrentDevice();
    const bool lm320 = CurrentIsLm320();
    // Cleared before the read, so a field whose request gets no answer stays empty and does not
    // show an old value.
    ClearSettingsPage();
    Run(pages::SettingsReadSequence(lm320), device,
        {Settings->btSettingsRefresh, Settings->btSettingsApply});
}

void TModePages::btSettingsApplyClick() {
    WriteSettings(Settings->Input());
}

// Compares the values with the known settings, asks, sends, then records and reports what
// happened. The values may come from the page or from a file; both take this path, so both get the
// question and the change record.
bool TModePages::WriteSettings(const pages::TSettingsInput& values) {
    if (busy_ || !links_.DataManager || !links_.CurrentDevice)
        return false;
    TBusyFlag busy(busy_);
    const int device = links_.CurrentDevice();
    const bool lm320 = CurrentIsLm320();
    const QLocale locale;
    // Taken before anything is sent, so the question and the change record both show the value
    // from before the write.
    const pages::TSettingsInput known = KnownSettings();
    const std::vector<pages::TStep> steps =
        pages::SettingsApplySequence(values, lm320, locale, known);
    const pages::TSettingsInput sent = pages::SentValues(values);

    // What each request changes, as the question lists it.
    std::vector<std::vector<changes::TSettingChange>> stepChanges(steps.size());
    std::vector<changes::TSettingChange> all;
    for (size_t i = 0; i < steps.size(); ++i)
        if (const auto* request = std::get_if<pages::TRequestStep>(&steps[i])) {
            stepChanges[i] = pages::FieldChanges(request->Writes, known, sent, lm320, locale);
            all.insert(all.end(), stepChanges[i].begin(), stepChanges[i].end());
        }
    // An earlier report is removed before the question, so a cancelled write does not leave it on
    // the page.
    Settings->ShowWriteReport(QString());
    // Without requests there is nothing to confirm, but the steps still run, because a step may
    // act on the page alone.
    if (pages::RequestCount(steps) > 0 &&
        !UserDialogs().ConfirmWrite(QStringLiteral("Запись настроек"),
                                    changes::QuestionText(DeviceText(device), all)))
        return false;

    std::vector<TStepOutcome> outcomes(steps.size());
    Run(steps, device, {Settings->btSettingsRefresh, Settings->btSettingsApply}, &outcomes);

    std::vector<changes::TWriteResult> results;
    for (size_t i = 0; i < steps.size(); ++i) {
        // A request that was not sent, after a cancel or an exception, gets no result and so no
        // line in the report or the change record.
        if (!outcomes[i].Sent)
            continue;
        // A request's outcome applies to all settings it carries: one refused request with two
        // changes gives two refused results.
        for (const changes::TSettingChange& change : stepChanges[i])
            results.push_back({change, outcomes[i].Outcome, outcomes[i].Reply});
    }
    // No result to record, so the return value tells only whether the sequence held requests.
    if (results.empty())
        return pages::RequestCount(steps) > 0;
    // Recorded before the warning opens, so the record does not wait for the operator to close the
    // box.
    Record(device, results);
    const QString report = changes::ReportText(results);
    Settings->ShowWriteReport(report);
    if (!changes::AllAnswered(results))
        UserDialogs().Warning(QStringLiteral("Запись настроек"), report);
    return true;
}

QString TModePages::DeviceText(int device) const {
    const TAddressItem* item = links_.Addresses ? links_.Addresses->FindItem(device) : nullptr;
    if (!item)
        return QString::number(device);
    // The two texts go in through one arg call, which replaces both markers in a single pass; a
    // percent sign in the kind name is not taken for a marker.
    return QStringLiteral("%1 (%2, %3)").arg(device).arg(item->KindName, item->SerialNumber);
}

void TModePages::Record(int device, const std::vector<changes::TWriteResult>& results) {
    const TAddressItem* item = links_.Addresses ? links_.Addresses->FindItem(device) : nullptr;
    const std::vector<changes::TChangeRecord> records =
        changes::Records(results, QDateTime::currentDateTime(), appfiles::LoginName(), device,
                         item ? item->SerialNumber : QString());
    QString error;
    // A failed append is only shown: the analyser has already been written, so WriteSettings still
    // reports its result.
    if (!changes::Append(links_.FilesFolder, device, records, &error))
        ReportError(error);
}

void TModePages::ClearControlPage() {
    Control->Clear();
}

void TModePages::ClearSettingsPage() {
    Settings->Clear();
}

// May be null, for lack of a project or a device callback among other reasons, so callers check
// it.
const TMeasStream* TModePages::CurrentStream() const {
    return links_.Project && links_.CurrentDevice
               ? links_.Project->FindStream(links_.CurrentDevice())
               : nullptr;
}

pages::TSettingsInput TModePages::KnownSettings() const {
    const TMeasStream* stream = CurrentStream();
    if (!stream || !stream->SettingsKnown)
        return {};
    return input::StoredSettingsInput(*stream, QLocale());
}

void TModePages::ShowStoredSettings() {
    SetKind(CurrentIsLm320());
    const TMeasStream* stream = CurrentStream();
    // The kind texts above are set even when no settings are known, so an empty page still matches
    // the current device.
    if (!stream || !stream->SettingsKnown) {
        ClearSettingsPage();
        return;
    }
    // A setting that no answer has told shows empty, so "Применить" cannot send it.
    Settings->Show(KnownSettings());
}
