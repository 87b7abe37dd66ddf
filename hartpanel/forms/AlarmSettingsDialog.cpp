/*
 * Edits the alarm limits kept for one device at a time, plus a sound switch common to all devices.
 * Choosing a device loads its settings from the keeper into the widgets through a structure of
 * text fields; applying collects the same structure, has it parsed and hands the result to the
 * keeper. Texts are formatted and parsed in the same locale. A device number of -1 stands for an
 * empty device list and turns editing off.
 */
#include "AlarmSettingsDialog.h"

#include "AddressManager.h"
#include "AlarmKeeper.h"
#include "AlarmSettingsInput.h"
#include "ControlNames.h"
#include "DeviceKinds.h"
#include "FormIcons.h"
#include "Labelling.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The units a device's value limits may be in: those its kind measures in, and the loop current.
struct TUnitChoice {
    // The code stored in the settings. It travels as the combo item's data and differs from the
    // position: "мА" is third in the LM-310 list but has code 5.
    uint8_t Kind;
    const char* Text;
};
const TUnitChoice kLm310Units[] = {{0, "pH"}, {1, "мВ"}, {5, "мА"}};
const TUnitChoice kLm320Units[] = {{2, "pNa"}, {3, "мг/л"}, {5, "мА"}};
const TUnitChoice kAllUnits[] = {{0, "pH"}, {1, "мВ"}, {2, "pNa"}, {3, "мг/л"}, {5, "мА"}};

} // namespace

TAlarmSettingsDialog::TAlarmSettingsDialog(alarms::TAlarmKeeper& keeper,
                                           const TAddressManager& book, QWidget* parent)
    : QDialog(parent), keeper_(keeper), book_(book) {
    setObjectName(QStringLiteral("fmAlarmSettings"));
    setWindowTitle(QStringLiteral("Уставки"));
    setWindowIcon(formicons::WindowIcon());
    setModal(false);

    auto* layout = new QVBoxLayout(this);
    auto* deviceRow = new QHBoxLayout;
    auto* lbDevice = new QLabel(QStringLiteral("&Прибор:"), this);
    cbDevice = new QComboBox(this);
    cbDevice->setObjectName(QStringLiteral("cbDevice"));
    deviceRow->addWidget(lbDevice);
    deviceRow->addWidget(cbDevice, 1);
    layout->addLayout(deviceRow);
    a11y::NameField(cbDevice, lbDevice->text(), QString(), {lbDevice});

    // --- The measured value ---
    auto* gbValue = new QGroupBox(QStringLiteral("Измеряемая величина"), this);
    auto* valueGrid = new QGridLayout(gbValue);
    chEnabled = new QCheckBox(QStringLiteral("&Контроль уставок включён"), gbValue);
    chEnabled->setObjectName(QStringLiteral("chEnabled"));
    valueGrid->addWidget(chEnabled, 0, 0, 1, 3);
    auto* lbUnit = new QLabel(QStringLiteral("&Единица уставок:"), gbValue);
    cbUnit = new QComboBox(gbValue);
    cbUnit->setObjectName(QStringLiteral("cbUnit"));
    valueGrid->addWidget(lbUnit, 1, 0);
    valueGrid->addWidget(cbUnit, 1, 1, 1, 2);
    a11y::NameField(cbUnit, lbUnit->text(), QString(), {lbUnit});
    struct TLimitRow {
        // Address of the dialog's member, so that the loop can store the new widget there; the
        // same goes for Edit.
        QCheckBox** Check;
        QLineEdit** Edit;
        const char* CheckName;
        const char* EditName;
        const char* Caption;
    };
    const TLimitRow limits[] = {
        {&chHighHigh, &edHighHigh, "chHighHigh", "edHighHigh", "HH (аварийно высокое)"},
        {&chHigh, &edHigh, "chHigh", "edHigh", "H (высокое)"},
        {&chLow, &edLow, "chLow", "edLow", "L (низкое)"},
        {&chLowLow, &edLowLow, "chLowLow", "edLowLow", "LL (аварийно низкое)"},
    };
    // Rows 0 and 1 hold the switch and the unit. The four limits take rows 2 to 5, which leaves
    // row 6 to the deadband and row 7 to the delay.
    int row = 2;
    for (const TLimitRow& limit : limits) {
        *limit.Check = new QCheckBox(QString::fromUtf8(limit.Caption), gbValue);
        (*limit.Check)->setObjectName(QString::fromLatin1(limit.CheckName));
        *limit.Edit = new QLineEdit(gbValue);
        (*limit.Edit)->setObjectName(QString::fromLatin1(limit.EditName));
        QLineEdit* edit = *limit.Edit;
        connect(*limit.Check, &QCheckBox::toggled, edit, &QWidget::setEnabled);
        // A new check box is unchecked and toggled() comes only with a change, so the matching
        // disabled state has to be set by hand.
        edit->setEnabled(false);
        edit->setAccessibleName(
            a11y::FieldName(QStringLiteral("Уставка ") + QString::fromUtf8(limit.Caption)));
        valueGrid->addWidget(*limit.Check, row, 0);
        valueGrid->addWidget(edit, row, 1, 1, 2);
        ++row;
    }
    auto* lbDeadband = new QLabel(QStringLiteral("&Зона нечувствительности:"), gbValue);
    edDeadband = new QLineEdit(gbValue);
    edDeadband->setObjectName(QStringLiteral("edDeadband"));
    valueGrid->addWidget(lbDeadband, row, 0);
    valueGrid->addWidget(edDeadband, row, 1, 1, 2);
    a11y::NameField(edDeadband, lbDeadband->text(), QString(), {lbDeadband});
    ++row;
    auto* lbDelay = new QLabel(QStringLiteral("З&адержка, показаний подряд:"), gbValue);
    seDelay = new QSpinBox(gbValue);
    seDelay->setObjectName(QStringLiteral("seDelay"));
    seDelay->setRange(1, 1000); // as alarms.ini takes it
    valueGrid->addWidget(lbDelay, row, 0);
    valueGrid->addWidget(seDelay, row, 1);
    a11y::NameField(seDelay, lbDelay->text(), QString(), {lbDelay});
    layout->addWidget(gbValue);

    // --- Temperature ---
    auto* gbTemp = new QGroupBox(QStringLiteral("Температура, °C"), this);
    auto* tempGrid = new QGridLayout(gbTemp);
    chTempHigh = new QCheckBox(QStringLiteral("Т &высокая"), gbTemp);
    chTempHigh->setObjectName(QStringLiteral("chTempHigh"));
    edTempHigh = new QLineEdit(gbTemp);
    edTempHigh->setObjectName(QStringLiteral("edTempHigh"));
    chTempLow = new QCheckBox(QStringLiteral("Т &низкая"), gbTemp);
    chTempLow->setObjectName(QStringLiteral("chTempLow"));
    edTempLow = new QLineEdit(gbTemp);
    edTempLow->setObjectName(QStringLiteral("edTempLow"));
    // The same pairing as for the value limits: the edit follows its check box and starts
    // disabled.
    for (auto [check, edit] :
         {std::pair{chTempHigh, edTempHigh}, std::pair{chTempLow, edTempLow}}) {
        connect(check, &QCheckBox::toggled, edit, &QWidget::setEnabled);
        edit->setEnabled(false);
        edit->setAccessibleName(a11y::FieldName(
            QStringLiteral("Уставка ") + a11y::Caption(check->text()), QStringLiteral("°C")));
    }
    auto* lbTempDeadband = new QLabel(QStringLiteral("Зона нечувствительности, °C:"), gbTemp);
    edTempDeadband = new QLineEdit(gbTemp);
    edTempDeadband->setObjectName(QStringLiteral("edTempDeadband"));
    a11y::NameField(edTempDeadband, lbTempDeadband->text(), QString(), {lbTempDeadband});
    tempGrid->addWidget(chTempHigh, 0, 0);
    tempGrid->addWidget(edTempHigh, 0, 1);
    tempGrid->addWidget(chTempLow, 1, 0);
    tempGrid->addWidget(edTempLow, 1, 1);
    tempGrid->addWidget(lbTempDeadband, 2, 0);
    tempGrid->addWidget(edTempDeadband, 2, 1);
    layout->addWidget(gbTemp);

    // --- The analyser's own state ---
    auto* gbState = new QGroupBox(QStringLiteral("Состояние прибора и связь"), this);
    auto* stateGrid = new QGridLayout(gbState);
    chDeviceStatus =
        new QCheckBox(QStringLiteral("&Тревога по коду ответа и битам состояния прибора"), gbState);
    chDeviceStatus->setObjectName(QStringLiteral("chDeviceStatus"));
    auto* lbNoAnswer =
        new QLabel(QStringLiteral("«Нет ответа» после опросов &подряд (0 — никогда):"), gbState);
    seNoAnswer = new QSpinBox(gbState);
    seNoAnswer->setObjectName(QStringLiteral("seNoAnswer"));
    // Zero is allowed here and switches the alarm off, unlike the delay above, which starts at 1.
    seNoAnswer->setRange(0, 1000);
    a11y::NameField(seNoAnswer, lbNoAnswer->text(), QString(), {lbNoAnswer});
    stateGrid->addWidget(chDeviceStatus, 0, 0, 1, 2);
    stateGrid->addWidget(lbNoAnswer, 1, 0);
    stateGrid->addWidget(seNoAnswer, 1, 1);
    layout->addWidget(gbState);

    // Lies outside the group boxes because it belongs to the keeper's options and not to a
    // device's settings.
    chSound = new QCheckBox(QStringLiteral("&Звуковой сигнал при тревоге (все приборы)"), this);
    chSound->setObjectName(QStringLiteral("chSound"));
    layout->addWidget(chSound);

    lbMessage = new QLabel(this);
    lbMessage->setObjectName(QStringLiteral("lbMessage"));
    lbMessage->setWordWrap(true);
    layout->addWidget(lbMessage);

    auto* buttons = new QHBoxLayout;
    btApply = new QPushButton(QStringLiteral("При&менить"), this);
    btApply->setObjectName(QStringLiteral("btApply"));
    btApply->setDefault(true);
    btClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btClose->setObjectName(QStringLiteral("btClose"));
    buttons->addStretch(1);
    buttons->addWidget(btApply);
    buttons->addWidget(btClose);
    layout->addLayout(buttons);

    connect(btApply, &QPushButton::clicked, this, [this] { Apply(); });
    connect(btClose, &QPushButton::clicked, this, &QDialog::close);
    connect(cbDevice, &QComboBox::currentIndexChanged, this, [this] { ShowDevice(); });
    // Comes last, since it ends in ShowDevice(), which writes to nearly every widget made above.
    FillDevices();
}

// The index is checked first because currentData() of an empty box would convert to 0, which could
// be taken for a device number.
int TAlarmSettingsDialog::Device() const {
    return cbDevice->currentIndex() >= 0 ? cbDevice->currentData().toInt() : -1;
}

// A number not in the list leaves the choice as it is. Otherwise the index change runs
// ShowDevice(); choosing the device already shown changes nothing, so typed values stay.
void TAlarmSettingsDialog::SelectDevice(int device) {
    const int index = cbDevice->findData(device);
    if (index >= 0)
        cbDevice->setCurrentIndex(index);
}

// Rebuilds the device list from the book and keeps the chosen device if it is still there.
void TAlarmSettingsDialog::FillDevices() {
    // Read before the box is cleared. On the first call the box is empty and this is -1.
    const int was = Device();
    std::vector<const TAddressItem*> entries;
    // The pointers refer to the book's own entries and are used only within this call.
    for (int i = 0; i < book_.Count(); ++i)
        entries.push_back(&book_.Items(i));
    std::sort(entries.begin(), entries.end(), [](const TAddressItem* a, const TAddressItem* b) {
        return a->DeviceNumber < b->DeviceNumber;
    });
    {
        // Clearing and adding items would change the index and load fields for a half-built list.
        // The block ends with this scope, before the single explicit load.
        const QSignalBlocker block(cbDevice);
        cbDevice->clear();
        for (const TAddressItem* entry : entries) {
            QString text = QStringLiteral("%1: %2").arg(entry->DeviceNumber).arg(entry->KindName);
            if (!entry->Comment.isEmpty())
                text += QStringLiteral(" (%1)").arg(entry->Comment);
            cbDevice->addItem(text, entry->DeviceNumber);
        }
        const int index = cbDevice->findData(was);
        // Falls back to the first device if the former one is gone. With an empty book, index 0
        // does not exist and the box stays without a choice, so Device() gives -1.
        cbDevice->setCurrentIndex(index >= 0 ? index : 0);
    }
    // Called directly as the signals were blocked. It reloads the fields from the keeper even if
    // the device is the same, so values typed but not applied are replaced.
    ShowDevice();
}

// Offers the units that fit the device's class in the book. A device missing from the book, or of
// another class, gets the full list.
void TAlarmSettingsDialog::FillUnits(int device) {
    const TAddressItem* entry = book_.FindItem(device);
    const bool lm310 = entry && entry->DeviceClass == TDevice_LM_310::Class();
    const bool lm320 = entry && entry->DeviceClass == TDevice_LM_320::Class();
    const QSignalBlocker block(cbUnit);
    cbUnit->clear();
    // A generic lambda takes the tables by reference with their different lengths, so each loop
    // runs over its own array: three entries for either kind, five for the full list.
    const auto add = [this](const auto& units) {
        for (const TUnitChoice& unit : units)
            cbUnit->addItem(QString::fromUtf8(unit.Text), unit.Kind);
    };
    if (lm310)
        add(kLm310Units);
    else if (lm320)
        add(kLm320Units);
    else
        add(kAllUnits);
}

void TAlarmSettingsDialog::ShowDevice() {
    const int device = Device();
    // Disabling a group box disables what is in it, while the children keep their own state, so a
    // limit that is off stays disabled when the group is enabled again.
    for (QWidget* w : findChildren<QGroupBox*>())
        w->setEnabled(device >= 0);
    btApply->setEnabled(device >= 0);
    lbMessage->clear();
    // Set before the early return, because the option does not depend on a chosen device.
    chSound->setChecked(keeper_.Options().Sound);
    if (device < 0)
        return;
    // Must run before the unit is looked up, as the lookup searches the list it builds.
    FillUnits(device);
    const overview::TAlarmSettingsFields f =
        overview::FieldsOf(keeper_.Settings(device), QLocale());
    chEnabled->setChecked(f.Enabled);
    int unit = cbUnit->findData(f.UnitKind);
    // Keeps the stored code selectable, so that applying does not silently change the unit. For
    // example, code 0 on an LM-320 is not among 2, 3 and 5; an extra item becomes the fourth, and
    // count() - 1 gives index 3.
    if (unit < 0) {
        // A unit this kind does not measure in (the book's kind changed): shown as it is.
        cbUnit->addItem(QStringLiteral("единица %1").arg(f.UnitKind), f.UnitKind);
        unit = cbUnit->count() - 1;
    }
    cbUnit->setCurrentIndex(unit);
    // Shows the text even for a limit that is off. The edit's state is set outright, since
    // toggled() stays silent when the check box already has the wanted value.
    const auto show = [](QCheckBox* check, QLineEdit* edit, const overview::TLimitField& field) {
        check->setChecked(field.On);
        edit->setEnabled(field.On);
        edit->setText(field.Text);
    };
    show(chLowLow, edLowLow, f.LowLow);
    show(chLow, edLow, f.Low);
    show(chHigh, edHigh, f.High);
    show(chHighHigh, edHighHigh, f.HighHigh);
    show(chTempLow, edTempLow, f.TemperatureLow);
    show(chTempHigh, edTempHigh, f.TemperatureHigh);
    edDeadband->setText(f.Deadband);
    seDelay->setValue(f.Delay);
    edTempDeadband->setText(f.TemperatureDeadband);
    chDeviceStatus->setChecked(f.DeviceStatusAlarm);
    seNoAnswer->setValue(f.NoAnswerCount);
}

// Red marks a refusal, green a success. The text is repeated as the accessible description, since
// colour says nothing to a screen reader.
void TAlarmSettingsDialog::ShowMessage(const QString& text, bool error) {
    QPalette p = lbMessage->palette();
    p.setColor(QPalette::WindowText, error ? QColor(Qt::red) : QColor(Qt::darkGreen));
    lbMessage->setPalette(p);
    lbMessage->setText(text);
    lbMessage->setAccessibleDescription(text);
}

// Parses first, then stores the device's settings, then the sound option. Returns true only when
// every step succeeded; each failure past the device check leaves its reason in the message line.
bool TAlarmSettingsDialog::Apply() {
    const int device = Device();
    if (device < 0)
        return false;
    overview::TAlarmSettingsFields f;
    f.Enabled = chEnabled->isChecked();
    // The item's data, not its index, so a unit added by ShowDevice() goes back with its own code.
    f.UnitKind = static_cast<uint8_t>(cbUnit->currentData().toInt());
    // The text is passed along with the switch even when the limit is off, leaving it to
    // ParseFields() what to do with it.
    f.LowLow = {chLowLow->isChecked(), edLowLow->text()};
    f.Low = {chLow->isChecked(), edLow->text()};
    f.High = {chHigh->isChecked(), edHigh->text()};
    f.HighHigh = {chHighHigh->isChecked(), edHighHigh->text()};
    f.Deadband = edDeadband->text();
    f.Delay = seDelay->value();
    f.TemperatureLow = {chTempLow->isChecked(), edTempLow->text()};
    f.TemperatureHigh = {chTempHigh->isChecked(), edTempHigh->text()};
    f.TemperatureDeadband = edTempDeadband->text();
    f.DeviceStatusAlarm = chDeviceStatus->isChecked();
    f.NoAnswerCount = seNoAnswer->value();
    // The same default locale as in ShowDevice(), so a decimal separator the dialog has written is
    // read back the same way.
    const overview::TAlarmSettingsParse parsed = overview::ParseFields(f, QLocale());
    // Without a parsed result nothing has reached the keeper yet, and the stored settings are
    // unchanged.
    if (!parsed.Settings) {
        ShowMessage(parsed.Error, true);
        return false;
    }
    // The fields stay as typed whatever the keeper answers: nothing is lost on a refusal.
    if (const QString error = keeper_.SetSettings(device, *parsed.Settings); !error.isEmpty()) {
        ShowMessage(QStringLiteral("Уставки не сохранены: ") + error, true);
        return false;
    }
    // Works on a copy of the current options with just the sound replaced, so other options keep
    // their values. If the switch has not moved, nothing is written.
    alarms::TAlarmOptions options = keeper_.Options();
    if (options.Sound != chSound->isChecked()) {
        options.Sound = chSound->isChecked();
        // The device's settings are already stored at this point; a failure here concerns the
        // sound alone, which is why it has a message of its own.
        if (const QString error = keeper_.SetOptions(options); !error.isEmpty()) {
            ShowMessage(QStringLiteral("Звуковой сигнал не сохранён: ") + error, true);
            return false;
        }
    }
    ShowMessage(QStringLiteral("Уставки прибора %1 сохранены").arg(device), false);
    return true;
}
