#include "ViewManager.h"

#include "AddressManager.h"
#include "CommandSet.h"
#include "ControlPage.h"
#include "Formatting.h"
#include "MeasItem.h"
#include "ModePages.h"
#include "Project.h"
#include "SettingsPage.h"
#include "StatusIcon.h"
#include "UserDialogs.h"

#include <QComboBox>
#include <QLineEdit>
#include <QStringList>

#include <exception>

namespace {

double FloatAt(const THartAnswer& a, int offset) {
    // Data is always 26 bytes long; bytes past the answer's data are zero.
    return lmcmd::DecodeFloat(a.Data.data() + offset);
}

bool Filled(const THartAnswer& a, int byteCount) {
    return a.ByteCount == byteCount && IsSuccess(a.Status());
}

} // namespace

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
    const auto bind = [this](uint16_t command, void (TViewManager::*handler)(const THartAnswer&)) {
        SetHandler(command, [this, handler](const THartAnswer& a) {
            if (pages_ || handler == &TViewManager::OnPoll)
                (this->*handler)(a);
        });
    };
    bind(lmcmd::kReadDynamicVars, &TViewManager::OnPoll);
    bind(lmcmd::kReadOutputInfo, &TViewManager::OnOutputInfo);
    bind(lmcmd::kWriteDamping, &TViewManager::OnDamping);
    bind(lmcmd::kWriteRange, &TViewManager::OnRange);
    bind(lmcmd::kSetOutputCurrent, &TViewManager::OnOutputCurrent);
    bind(lmcmd::kWriteRangeUnit, &TViewManager::OnRangeUnit);
    bind(lmcmd::kReadParameter, &TViewManager::OnReadParameter);
    bind(lmcmd::kWriteParameter, &TViewManager::OnWriteParameter);
    bind(lmcmd::kReadTemperatureMode, &TViewManager::OnTemperatureMode);
    bind(lmcmd::kReadElectrodeCheck, &TViewManager::OnElectrodeCheck);
    bind(lmcmd::kReadAnalogOutput, &TViewManager::OnAnalogOutput);
    bind(lmcmd::kReadCalibration, &TViewManager::OnReadCalibration);
    bind(lmcmd::kReadMeasuredValue, &TViewManager::OnMeasuredPH);
    // Writes without answer data only show their outcome.
    SetHandler(lmcmd::kWriteTemperatureMode, [this](const THartAnswer& a) {
        if (pages_)
            pages_->SetCommandStatus(pages_->Settings->imgTempMeasKind, a.Status());
    });
    SetHandler(lmcmd::kWriteElectrodeChecks, [this](const THartAnswer& a) {
        if (!pages_)
            return;
        pages_->SetCommandStatus(pages_->Settings->imgMeasEl, a.Status());
        pages_->SetCommandStatus(pages_->Settings->imgCompEl, a.Status());
    });
    SetHandler(lmcmd::kWriteCalibration, [this](const THartAnswer& a) {
        if (pages_)
            pages_->SetCommandStatus(pages_->Settings->imgGradAllow, a.Status());
    });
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

void TViewManager::SetRangeUnitBox(uint8_t kind) {
    QComboBox* box = pages_->Settings->cbRangeUnits;
    box->setCurrentIndex(-1);
    if (kind == lmcmd::kUnitMV || kind == lmcmd::kUnitGramPerLitre)
        box->setCurrentIndex(0);
    else if (kind == lmcmd::kUnitPH || kind == lmcmd::kUnitPNa)
        box->setCurrentIndex(1);
}

QString TViewManager::LimitText(uint8_t kind, double value) const {
    const QLocale locale;
    if (kind == lmcmd::kUnitGramPerLitre)
        return FixedText(value * 1000, 2, locale);
    return FormatValue(kind, value, locale);
}

void TViewManager::OnOutputInfo(const THartAnswer& a) {
    TSettingsPage& s = *pages_->Settings;
    TControlPage& c = *pages_->Control;
    if (Filled(a, 19)) {
        const uint8_t kind = lmcmd::UnitKindOfCode(a.Data[2]);
        SetRangeUnitBox(kind);
        const double lower = FloatAt(a, 3);
        const double upper = FloatAt(a, 7);
        const QString unit =
            kind == lmcmd::kUnitGramPerLitre ? QStringLiteral("мг/л") : UnitText(kind, 0);
        const QString lowerText = LimitText(kind, lower);
        const QString upperText = LimitText(kind, upper);
        s.edLower->setText(lowerText);
        c.edControlLower->setText(lowerText + u' ' + unit);
        s.cbHigh->setEditText(upperText);
        c.edControlHigh->setText(upperText + u' ' + unit);
        const QString damping = FormatValue(lmcmd::kUnitSeconds, FloatAt(a, 11), QLocale());
        c.edControlAverage->setText(damping);
        s.edAverage->setText(damping);
    }
    for (TStatusIcon* icon : {c.imgControlLower, c.imgControlHigh, c.imgControlAverage,
                              s.imgRangeUnits, s.imgLower, s.imgHigh, s.imgAverage})
        pages_->SetCommandStatus(icon, a.Status());
}

void TViewManager::OnDamping(const THartAnswer& a) {
    TSettingsPage& s = *pages_->Settings;
    if (Filled(a, 6))
        s.edAverage->setText(FormatValue(lmcmd::kUnitSeconds, FloatAt(a, 0), QLocale()));
    pages_->SetCommandStatus(s.imgAverage, a.Status());
}

void TViewManager::OnRange(const THartAnswer& a) {
    TSettingsPage& s = *pages_->Settings;
    if (Filled(a, 11)) {
        const uint8_t kind = lmcmd::UnitKindOfCode(a.Data[0]);
        SetRangeUnitBox(kind);
        const double upper = FloatAt(a, 1);
        const double lower = FloatAt(a, 5);
        s.edLower->setText(LimitText(kind, lower));
        s.FillUpperLimitChoices(lower);
        s.cbHigh->setEditText(LimitText(kind, upper));
    }
    for (TStatusIcon* icon : {s.imgRangeUnits, s.imgLower, s.imgHigh})
        pages_->SetCommandStatus(icon, a.Status());
}

void TViewManager::OnOutputCurrent(const THartAnswer& a) {
    TSettingsPage& s = *pages_->Settings;
    if (Filled(a, 6)) {
        s.edAnalogValue->setText(FormatValue(lmcmd::kUnitMilliAmpere, FloatAt(a, 0), QLocale()));
        s.edAnalogValue->setEnabled(s.cbAnalog->currentIndex() == 1);
    }
    pages_->SetCommandStatus(s.imgAnalog, a.Status());
    // Response code 8: the output cannot be changed, it is off.
    if (a.Status() == 8)
        s.edAnalogValue->setText(QStringLiteral("Выключен"));
}

void TViewManager::OnRangeUnit(const THartAnswer& a) {
    TSettingsPage& s = *pages_->Settings;
    if (Filled(a, 3))
        SetRangeUnitBox(lmcmd::UnitKindOfCode(a.Data[0]));
    pages_->SetCommandStatus(s.imgRangeUnits, a.Status());
}

namespace {

// The settings page's field and icon of a resistance limit (parameters 6 to 9), read by 128
// and written by 129 alike.
bool ResistLimitField(int parameter, TSettingsPage& s, QLineEdit*& edit, TStatusIcon*& icon) {
    switch (parameter) {
    case lmcmd::kParamFirstResistLow:
        edit = s.edResistLow1, icon = s.imgResistLow1;
        return true;
    case lmcmd::kParamFirstResistHigh:
        edit = s.edResistHigh1, icon = s.imgResistHigh1;
        return true;
    case lmcmd::kParamSecondResistLow:
        edit = s.edResistLow2, icon = s.imgResistLow2;
        return true;
    case lmcmd::kParamSecondResistHigh:
        edit = s.edResistHigh2, icon = s.imgResistHigh2;
        return true;
    default:
        return false;
    }
}

} // namespace

void TViewManager::ShowParameter(const THartAnswer& a, QLineEdit* edit, TStatusIcon* icon,
                                 int kind) {
    if (IsSuccess(a.Status()))
        edit->setText(FormatValue(kind, FloatAt(a, 0), QLocale()));
    pages_->SetCommandStatus(icon, a.Status());
}

void TViewManager::OnReadParameter(const THartAnswer& a) {
    TControlPage& c = *pages_->Control;
    QLineEdit* edit = nullptr;
    TStatusIcon* icon = nullptr;
    int kind = lmcmd::kUnitMegaOhm;
    switch (Selector) {
    case lmcmd::kParamPHi:
        edit = c.edControlpHi, icon = c.imgControlpHi, kind = lmcmd::kUnitPH;
        break;
    case lmcmd::kParamEi:
        edit = c.edControlEi, icon = c.imgControlEi, kind = lmcmd::kUnitMV;
        break;
    case lmcmd::kParamKs:
        edit = c.edControlS, icon = c.imgControlS, kind = lmcmd::kUnitPH;
        break;
    default:
        if (!ResistLimitField(Selector, *pages_->Settings, edit, icon))
            return; // an answer whose subject is unknown changes nothing
    }
    ShowParameter(a, edit, icon, kind);
}

void TViewManager::OnWriteParameter(const THartAnswer& a) {
    TSettingsPage& s = *pages_->Settings;
    QLineEdit* edit = nullptr;
    TStatusIcon* icon = nullptr;
    int kind = lmcmd::kUnitMegaOhm;
    if (Selector == lmcmd::kParamManualTemperature) {
        edit = s.edTempMeas, icon = s.imgTempMeas, kind = lmcmd::kUnitCelsius;
    } else if (!ResistLimitField(Selector, s, edit, icon)) {
        // The second electrode's limits are written the same way as the first one's, so
        // their answers are shown the same way too; other parameters change nothing.
        return;
    }
    ShowParameter(a, edit, icon, kind);
}

void TViewManager::OnTemperatureMode(const THartAnswer& a) {
    TSettingsPage& s = *pages_->Settings;
    TControlPage& c = *pages_->Control;
    if (Filled(a, 7)) {
        if (a.Data[0] == lmcmd::kTemperatureAuto) {
            c.edControlTempMeas->setText(QStringLiteral("Автоматическое"));
            s.cbTempMeas->setCurrentIndex(1);
            s.edTempMeas->setEnabled(false);
        } else if (a.Data[0] == lmcmd::kTemperatureManual) {
            c.edControlTempMeas->setText(QStringLiteral("Ручное"));
            s.cbTempMeas->setCurrentIndex(0);
            s.edTempMeas->setEnabled(true);
        }
        s.edTempMeas->setText(FormatValue(lmcmd::kUnitCelsius, FloatAt(a, 1), QLocale()));
    } else {
        s.edTempMeas->setEnabled(false);
    }
    for (TStatusIcon* icon : {c.imgControlTempMeas, s.imgTempMeasKind, s.imgTempMeas})
        pages_->SetCommandStatus(icon, a.Status());
}

void TViewManager::OnElectrodeCheck(const THartAnswer& a) {
    TSettingsPage& s = *pages_->Settings;
    TControlPage& c = *pages_->Control;
    QLineEdit* edit = nullptr;
    QComboBox* box = nullptr;
    TStatusIcon* controlIcon = nullptr;
    TStatusIcon* settingsIcon = nullptr;
    if (Selector == 0)
        edit = c.edControlMeasEl, box = s.cbMeasEl, controlIcon = c.imgControlMeasEl,
        settingsIcon = s.imgMeasEl;
    else if (Selector == 1)
        edit = c.edControlCompEl, box = s.cbCompEl, controlIcon = c.imgControlCompEl,
        settingsIcon = s.imgCompEl;
    else
        return;
    if (Filled(a, 7)) {
        const bool on = a.Data[0] == 1;
        edit->setText(on ? QStringLiteral("Включен") : QStringLiteral("Выключен"));
        box->setCurrentIndex(on ? 0 : 1);
    }
    pages_->SetCommandStatus(controlIcon, a.Status());
    pages_->SetCommandStatus(settingsIcon, a.Status());
}

void TViewManager::OnAnalogOutput(const THartAnswer& a) {
    TSettingsPage& s = *pages_->Settings;
    TControlPage& c = *pages_->Control;
    if (Filled(a, 7)) {
        switch (a.Data[0]) {
        case lmcmd::kAnalogOn:
            c.edAnalogAct->setText(QStringLiteral("Включен"));
            s.cbAnalog->setCurrentIndex(0);
            s.edAnalogValue->setEnabled(false);
            break;
        case lmcmd::kAnalogStopped:
            c.edAnalogAct->setText(QStringLiteral("Остановлен"));
            s.cbAnalog->setCurrentIndex(1);
            s.edAnalogValue->setEnabled(true);
            break;
        case lmcmd::kAnalogOff:
            c.edAnalogAct->setText(QStringLiteral("Выключен"));
            s.cbAnalog->setCurrentIndex(-1);
            s.edAnalogValue->setEnabled(false);
            break;
        default:
            break;
        }
        s.edAnalogValue->setText(FormatValue(lmcmd::kUnitMilliAmpere, FloatAt(a, 1), QLocale()));
    }
    pages_->SetCommandStatus(c.imgControlAnalogAct, a.Status());
    pages_->SetCommandStatus(s.imgAnalog, a.Status());
}

void TViewManager::OnReadCalibration(const THartAnswer& a) {
    TSettingsPage& s = *pages_->Settings;
    if (IsSuccess(a.Status()))
        s.cbGradAllow->setCurrentIndex(a.Data[0] == 0 ? 0 : 1);
    pages_->SetCommandStatus(s.imgGradAllow, a.Status());
}

void TViewManager::OnMeasuredPH(const THartAnswer& a) {
    if (Selector != lmcmd::kMeasuredPH)
        return;
    TControlPage& c = *pages_->Control;
    if (IsSuccess(a.Status()))
        c.edControlPHMeas->setText(FormatValue(lmcmd::kUnitPH, FloatAt(a, 0), QLocale()));
    pages_->SetCommandStatus(c.imgControlPHMeas, a.Status());
}

QString TViewManager::IdentityText(const THartAnswer& a, int deviceNumber) const {
    if (a.ByteCount != 14 || a.Status() != 0)
        return ResponseTextOf(a.Status(), deviceNumber);
    const auto& d = a.Data;
    QStringList lines = {
        QStringLiteral("Код изготовителя: %1").arg(d[1]),
        QStringLiteral("Код типа устройства: %1").arg(d[2]),
        QStringLiteral("Число преамбул: %1").arg(d[3]),
        QStringLiteral("Версия универсальных команд: %1").arg(d[4]),
        QStringLiteral("Версия специфических команд: %1").arg(d[5]),
        QStringLiteral("Версия программного обеспечения: %1").arg(d[6]),
        QStringLiteral("Версия аппаратного обеспечения: %1").arg(d[7]),
        QStringLiteral("Флаги функций устройства: %1").arg(d[8]),
        QStringLiteral("Идентификатор устройства: %1")
            .arg(QStringLiteral("%1%2%3")
                     .arg(d[9], 2, 16, QLatin1Char('0'))
                     .arg(d[10], 2, 16, QLatin1Char('0'))
                     .arg(d[11], 2, 16, QLatin1Char('0'))
                     .toUpper()),
    };
    return lines.join(u'\n');
}

void TViewManager::DefaultHandler(const THartAnswer& a) {
    if (a.Command != lmcmd::kReadIdentity)
        return;
    const int deviceNumber = addresses_.FindNumberByAddress(dataManager_.ExpectedAddress());
    UserDialogs().Warning(QStringLiteral("Ответ устройства"), IdentityText(a, deviceNumber));
}
