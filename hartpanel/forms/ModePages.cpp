#include "ModePages.h"

#include "AddressManager.h"
#include "ControlPage.h"
#include "DataCore.h"
#include "DeviceKinds.h"
#include "Errors.h"
#include "Formatting.h"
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

#include <exception>

namespace {

// Busy cursor and disabled controls for the duration of a page sequence, restored on every
// way out, also by an exception.
class TExchangeBracket {
public:
    explicit TExchangeBracket(const std::vector<QWidget*>& controls) {
        for (QWidget* w : controls)
            if (w) {
                controls_.emplace_back(w);
                w->setEnabled(false);
            }
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~TExchangeBracket() {
        QApplication::restoreOverrideCursor();
        for (const QPointer<QWidget>& w : controls_)
            if (w)
                w->setEnabled(true);
    }
    TExchangeBracket(const TExchangeBracket&) = delete;
    TExchangeBracket& operator=(const TExchangeBracket&) = delete;

private:
    std::vector<QPointer<QWidget>> controls_;
};

// Clears a flag on every way out.
class TBusyFlag {
public:
    explicit TBusyFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~TBusyFlag() { flag_ = false; }
    TBusyFlag(const TBusyFlag&) = delete;
    TBusyFlag& operator=(const TBusyFlag&) = delete;

private:
    bool& flag_;
};

void Host(QWidget* host, QWidget* page) {
    if (!host)
        return;
    auto* layout = host->layout() ? host->layout() : new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
}

} // namespace

// The steps' way to the analyser: requests to one device number with the page's attempts.
class TModePages::TIo : public pages::TPageIo {
public:
    TIo(TModePages& pages, int device, TSequenceProgress::TRun& run)
        : pages_(pages), device_(device), run_(run) {}

    void SetSelector(int32_t selector) override { pages_.SetSelector(selector); }
    bool Send(const lmcmd::TRequest& request) override {
        return pages_.links_.DataManager->Request(request.Command, device_, request.Data.data(),
                                                  static_cast<int>(request.Data.size()),
                                                  request.Attempts, run_.Control());
    }
    void RequestStarted(int index, int) override { run_.StartRequest(index); }
    bool Cancelled() const override { return run_.Cancelled(); }
    void MarkNoAnswer(pages::Icon icon) override {
        pages_.SetCommandStatus(pages_.IconOf(icon), TStatusIcon::kNoAnswer);
    }
    void ApplyEdit(pages::Edit edit) override { pages_.Settings->ApplyEdit(edit); }

private:
    TModePages& pages_;
    int device_;
    TSequenceProgress::TRun& run_;
};

TModePages::TModePages(TModePagesLinks links, QWidget* controlHost, QWidget* settingsHost)
    : links_(std::move(links)) {
    Progress.SetEngine(links_.DataManager);
    Control = new TControlPage(controlHost);
    Settings = new TSettingsPage(settingsHost);
    Host(controlHost, Control);
    Host(settingsHost, Settings);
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

void TModePages::SetSelector(int32_t selector) {
    if (links_.Project)
        links_.Project->Selector = selector;
    if (links_.ViewManager)
        links_.ViewManager->Selector = selector;
}

bool TModePages::CurrentIsLm320() const {
    if (!links_.Addresses || !links_.CurrentDevice)
        return false;
    const TAddressItem* item = links_.Addresses->FindItem(links_.CurrentDevice());
    return item && item->DeviceClass == TDevice_LM_320::Class();
}

void TModePages::SetKind(bool lm320) {
    Control->SetKind(lm320);
    Settings->SetKind(lm320);
}

TStatusIcon* TModePages::IconOf(pages::Icon icon) const {
    using pages::Icon;
    switch (icon) {
    case Icon::ControlTempMeas:
        return Control->imgControlTempMeas;
    case Icon::ControlPHMeas:
        return Control->imgControlPHMeas;
    case Icon::ControlLower:
        return Control->imgControlLower;
    case Icon::ControlHigh:
        return Control->imgControlHigh;
    case Icon::ControlAverage:
        return Control->imgControlAverage;
    case Icon::ControlAnalogAct:
        return Control->imgControlAnalogAct;
    case Icon::ControlpHi:
        return Control->imgControlpHi;
    case Icon::ControlEi:
        return Control->imgControlEi;
    case Icon::ControlS:
        return Control->imgControlS;
    case Icon::ControlMeasEl:
        return Control->imgControlMeasEl;
    case Icon::ControlCompEl:
        return Control->imgControlCompEl;
    case Icon::TempMeasKind:
        return Settings->imgTempMeasKind;
    case Icon::TempMeas:
        return Settings->imgTempMeas;
    case Icon::RangeUnits:
        return Settings->imgRangeUnits;
    case Icon::Lower:
        return Settings->imgLower;
    case Icon::High:
        return Settings->imgHigh;
    case Icon::Average:
        return Settings->imgAverage;
    case Icon::Analog:
        return Settings->imgAnalog;
    case Icon::MeasEl:
        return Settings->imgMeasEl;
    case Icon::ResistLow1:
        return Settings->imgResistLow1;
    case Icon::ResistHigh1:
        return Settings->imgResistHigh1;
    case Icon::CompEl:
        return Settings->imgCompEl;
    case Icon::ResistLow2:
        return Settings->imgResistLow2;
    case Icon::ResistHigh2:
        return Settings->imgResistHigh2;
    case Icon::GradAllow:
        return Settings->imgGradAllow;
    }
    return nullptr;
}

void TModePages::SetCommandStatus(TStatusIcon* icon, uint16_t status) {
    if (!icon)
        return;
    icon->SetStatus(status);
    UpdateStatusHint(icon);
}

void TModePages::UpdateStatusHint(TStatusIcon* icon) {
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

void TModePages::Run(const std::vector<pages::TStep>& steps, int device,
                     const std::vector<QWidget*>& buttons) {
    std::vector<QWidget*> controls = buttons;
    if (links_.DeviceList)
        controls.push_back(links_.DeviceList());
    if (links_.PageControl)
        controls.push_back(links_.PageControl());
    TExchangeBracket bracket(controls);
    TSequenceProgress::TRun run(Progress, pages::RequestCount(steps));
    TIo io(*this, device, run);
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
    ClearSettingsPage();
    Run(pages::SettingsReadSequence(lm320), device,
        {Settings->btSettingsRefresh, Settings->btSettingsApply});
}

void TModePages::btSettingsApplyClick() {
    if (busy_ || !links_.DataManager || !links_.CurrentDevice)
        return;
    TBusyFlag busy(busy_);
    const int device = links_.CurrentDevice();
    const bool lm320 = CurrentIsLm320();
    Run(pages::SettingsApplySequence(Settings->Input(), lm320, QLocale(), KnownSettings()), device,
        {Settings->btSettingsRefresh, Settings->btSettingsApply});
}

void TModePages::ClearControlPage() {
    Control->Clear();
}

void TModePages::ClearSettingsPage() {
    Settings->Clear();
}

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
    if (!stream || !stream->SettingsKnown) {
        ClearSettingsPage();
        return;
    }
    // A setting that no answer has told shows empty, so "Применить" cannot send it.
    Settings->Show(KnownSettings());
}
