#include "ViewManager.h"

#include "AddressManager.h"
#include "CommandSet.h"
#include "ControlPage.h"
#include "MeasItem.h"
#include "ModePages.h"
#include "Project.h"
#include "SettingsPage.h"
#include "StatusIcon.h"
#include "UserDialogs.h"

#include <QComboBox>
#include <QLineEdit>

#include <exception>
#include <optional>

TViewManager::TViewManager(TDataManager& dataManager, const TAddressManager& addresses,
                           TProject& project)
    : dataManager_(dataManager), addresses_(addresses), project_(project) {
    RegisterHandlers();
}

void TViewManager::Attach(TModePages* pages, std::function<int()> currentDevice,
                          std::function<void(const TMeasItem&)> showMeasurement) {
    pages_ = pages;
    currentDevice_ = std::move(currentDevice);
    showMeasurement_ = std::move(showMeasurement);
}

void TViewManager::RegisterHandlers() {
    SetHandler(lmcmd::kReadDynamicVars, [this](const THartAnswer& a) { OnPoll(a); });
    for (uint16_t command :
         {lmcmd::kReadOutputInfo, lmcmd::kWriteDamping, lmcmd::kWriteRange,
          lmcmd::kSetOutputCurrent, lmcmd::kWriteRangeUnit, lmcmd::kReadParameter,
          lmcmd::kWriteParameter, lmcmd::kReadTemperatureMode, lmcmd::kWriteTemperatureMode,
          lmcmd::kWriteElectrodeChecks, lmcmd::kReadElectrodeCheck, lmcmd::kReadAnalogOutput,
          lmcmd::kWriteCalibration, lmcmd::kReadCalibration, lmcmd::kReadMeasuredValue})
        SetHandler(command, [this](const THartAnswer& a) { ShowOnPages(a); });
}

QString TViewManager::ResponseTextOf(uint16_t status, int deviceNumber) const {
    // Shared with the model and the status icons: one additional-status read per answer.
    return project_.ResponseText(status, deviceNumber);
}

bool TViewManager::IsCurrentDevice(const hart::LongAddress& address) const {
    if (!currentDevice_)
        return false;
    const TAddressItem* item = addresses_.FindItem(currentDevice_());
    hart::LongAddress current{};
    return item && TAddressManager::TryLongAddress(item->SerialNumber, current) &&
           current == address;
}

const TMeasItem* TViewManager::CurrentLastRecord() const {
    const TMeasStream* stream = project_.FindStream(currentDevice_());
    return stream ? stream->LastRecord() : nullptr;
}

void TViewManager::OnPoll(const THartAnswer& a) {
    // The panel shows the record this answer gave the current device's stream (a reading, or a
    // failure record for a refused or undecodable answer); an answer that gave none shows
    // nothing, so no older record is shown twice.
    try {
        if (!showMeasurement_ || !IsCurrentDevice(a.Address))
            return;
        const TMeasItem* record = project_.LastPollRecord();
        if (record && record == CurrentLastRecord())
            showMeasurement_(*record);
    } catch (const std::exception&) {
        // The panel stays as it was; the record is stored all the same.
    }
}

void TViewManager::ShowFailedPoll() {
    // TProject ran first and added the failure record (0xFFFF or 0xFFFE) of the poll.
    try {
        if (dataManager_.LastCommand() != lmcmd::kReadDynamicVars || !showMeasurement_ ||
            !IsCurrentDevice(dataManager_.ExpectedAddress()))
            return;
        if (const TMeasItem* record = CurrentLastRecord())
            showMeasurement_(*record);
    } catch (const std::exception&) {
    }
}

void TViewManager::ShowOnPages(const THartAnswer& a) {
    if (!pages_)
        return;
    Show(answerview::ViewOf(a, Selector, pages_->Settings->cbAnalog->currentIndex(), QLocale()),
         a.Status());
}

void TViewManager::Show(const answerview::TAnswerView& view, uint16_t status) {
    TSettingsPage& s = *pages_->Settings;
    // Lists first: the upper limit's candidates depend on the range unit shown.
    for (const auto& [row, shown] : view.Rows)
        if (shown.Item)
            pages_->WidgetsOf(row).Box->setCurrentIndex(*shown.Item);
    // In the pages' order: a new lower limit text remakes the upper limit's list, so the upper
    // limit's text comes after it.
    for (const auto& [row, shown] : view.Rows) {
        const TModePages::TFieldWidgets w = pages_->WidgetsOf(row);
        if (row == answerview::Row::High && view.UpperChoicesFor)
            s.FillUpperLimitChoices(*view.UpperChoicesFor);
        if (shown.Text) {
            if (w.Edit)
                w.Edit->setText(*shown.Text);
            else
                w.Box->setEditText(*shown.Text);
        }
        if (shown.Enabled)
            w.Edit->setEnabled(*shown.Enabled);
    }
    for (const auto& [row, shown] : view.Rows)
        if (shown.ShowsStatus)
            pages_->SetCommandStatus(pages_->IconOf(row), status);
}

QString TViewManager::IdentityText(const THartAnswer& a, int deviceNumber) const {
    if (const std::optional<QString> lines = answerview::IdentityLines(a))
        return *lines;
    return ResponseTextOf(a.Status(), deviceNumber);
}

void TViewManager::DefaultHandler(const THartAnswer& a) {
    if (a.Command != lmcmd::kReadIdentity)
        return;
    const int deviceNumber = addresses_.FindNumberByAddress(dataManager_.ExpectedAddress());
    UserDialogs().Warning(QStringLiteral("Ответ устройства"), IdentityText(a, deviceNumber));
}
