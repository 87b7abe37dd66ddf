/*
 * Shows a comm32::TLineControl as widgets and builds one back from them. SetControl loads a value,
 * Control reads the current one, and nothing is stored besides the widget states. The RTS choice
 * governs the two delays: UpdateDelays greys them out while RTS is not driven, and Control then
 * leaves them out of its result. The constructor ends by loading a default TLineControl, so the
 * box is consistent before a caller sets anything.
 */
#include "LineControlBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QSpinBox>

namespace {

QSpinBox* DelayBox(QWidget* parent, const char* name) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setRange(0, comm32::kMaxRtsDelayMs);
    box->setSuffix(QStringLiteral(" мс"));
    return box;
}

} // namespace

TLineControlBox::TLineControlBox(QWidget* parent)
    : QGroupBox(QStringLiteral("Линия модема"), parent) {
    setObjectName(QStringLiteral("gbLineControl"));
    auto* form = new QFormLayout(this);

    cbRts = new QComboBox(this);
    cbRts->setObjectName(QStringLiteral("cbRts"));
    // SetControl and Control cast between the item position and comm32::TRtsMode, so the items
    // must follow the order of that enum.
    cbRts->addItem(QStringLiteral("не управляется (USB-модемы, большинство модемов)"));
    cbRts->addItem(QStringLiteral("поднимается на время передачи (модемы RS-232)"));
    cbRts->addItem(QStringLiteral("режим RS-485 драйвера (где драйвер его поддерживает)"));
    cbRts->setToolTip(QStringLiteral(
        "Модемы RS-232, которые передают только при поднятом RTS, требуют второй вариант"));
    form->addRow(QStringLiteral("RTS:"), cbRts);

    seDelayBefore = DelayBox(this, "seDelayBefore");
    form->addRow(QStringLiteral("Задержка перед передачей:"), seDelayBefore);
    seDelayAfter = DelayBox(this, "seDelayAfter");
    form->addRow(QStringLiteral("Задержка после передачи:"), seDelayAfter);

    chDtr = new QCheckBox(QStringLiteral("Держать DTR поднятым (питание модема от порта)"), this);
    chDtr->setObjectName(QStringLiteral("chDtr"));
    form->addRow(chDtr);

    connect(cbRts, &QComboBox::currentIndexChanged, this, [this] { UpdateDelays(); });
    SetControl(comm32::TLineControl{});
}

void TLineControlBox::SetControl(const comm32::TLineControl& control) {
    cbRts->setCurrentIndex(static_cast<int>(control.Rts));
    // The spin box clamps to 0..kMaxRtsDelayMs, so a delay outside that range reads back as the
    // nearest limit.
    seDelayBefore->setValue(control.DelayBeforeMs);
    seDelayAfter->setValue(control.DelayAfterMs);
    chDtr->setChecked(control.Dtr == comm32::TDtrMode::Raised);
    // Called explicitly because currentIndexChanged stays silent when the index was already the
    // same.
    UpdateDelays();
}

comm32::TLineControl TLineControlBox::Control() const {
    comm32::TLineControl control;
    control.Rts = static_cast<comm32::TRtsMode>(cbRts->currentIndex());
    // When RTS is not driven, the delays keep the defaults of TLineControl, whatever numbers the
    // greyed boxes still show.
    if (control.Rts != comm32::TRtsMode::NotDriven) {
        control.DelayBeforeMs = seDelayBefore->value();
        control.DelayAfterMs = seDelayAfter->value();
    }
    control.Dtr = chDtr->isChecked() ? comm32::TDtrMode::Raised : comm32::TDtrMode::Driver;
    return control;
}

void TLineControlBox::UpdateDelays() {
    const bool keyed = cbRts->currentIndex() != static_cast<int>(comm32::TRtsMode::NotDriven);
    seDelayBefore->setEnabled(keyed);
    seDelayAfter->setEnabled(keyed);
}
