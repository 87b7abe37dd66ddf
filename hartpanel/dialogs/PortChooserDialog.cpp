/*
 * Lets the user pick a serial device for a COM port number, from a list or by typing a path.
 * SetDevices fills the list and preselects the present binding; the list and the text field then
 * exclude each other, and SelectedDevice reads whichever is in use. ChooseDevice drives the whole
 * exchange: it reads the binding and line settings, runs the dialog modally, saves changed line
 * settings and returns the path. A chooser installed through SetChooser replaces all of that.
 */
#include "PortChooserDialog.h"

#include "LineControlBox.h"
#include "LineSettings.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Holds the bare device path of a row, because the visible text may also carry an arrow and the
// device node.
constexpr int kPathRole = Qt::UserRole;

// One process-wide chooser, created empty on first use; an empty std::function tests false, which
// means the dialog is shown.
portchooser::TChooser& InstalledChooser() {
    static portchooser::TChooser chooser;
    return chooser;
}

// Whether the row's device is the one the port is bound to: the same path, or the link the
// port names leads to the same node.
bool IsBound(const serialports::TSerialDevice& device, const QString& bound) {
    if (bound.isEmpty())
        return false;
    if (device.Path == bound)
        return true;
    // canonicalFilePath follows links and is empty when the target does not exist. If `bound` is a
    // link leading to /dev/ttyUSB0, the row whose Path and Device are both /dev/ttyUSB0 matches. A
    // row whose Path is itself a link matches only through the equality above.
    const QString node = QFileInfo(bound).canonicalFilePath();
    return !node.isEmpty() && node == device.Device && device.Path == device.Device;
}

} // namespace

TPortChooserDialog::TPortChooserDialog(int portNumber, QWidget* parent)
    : QDialog(parent), portNumber_(portNumber) {
    setObjectName(QStringLiteral("fmPortChooser"));
    setWindowTitle(QStringLiteral("Выбор устройства"));
    auto* layout = new QVBoxLayout(this);

    lbNotice = new QLabel(this);
    lbNotice->setObjectName(QStringLiteral("lbNotice"));
    lbNotice->setWordWrap(true);
    lbNotice->setStyleSheet(QStringLiteral("color: #b00000"));
    lbNotice->hide();
    layout->addWidget(lbNotice);

    lbPort = new QLabel(this);
    lbPort->setObjectName(QStringLiteral("lbPort"));
    lbPort->setWordWrap(true);
    layout->addWidget(lbPort);

    lvDevices = new QTreeWidget(this);
    lvDevices->setObjectName(QStringLiteral("lvDevices"));
    lvDevices->setHeaderLabels({QStringLiteral("Устройство"), QStringLiteral("Описание")});
    lvDevices->setRootIsDecorated(false);
    lvDevices->setAllColumnsShowFocus(true);
    lvDevices->header()->setStretchLastSection(true);
    lvDevices->setMinimumSize(620, 220);
    layout->addWidget(lvDevices, 1);

    auto* other = new QFormLayout;
    edOther = new QLineEdit(this);
    edOther->setObjectName(QStringLiteral("edOther"));
    edOther->setPlaceholderText(QStringLiteral("например, /dev/ttyAMA0"));
    auto* lbOther = new QLabel(QStringLiteral("Другое устройство:"), this);
    lbOther->setBuddy(edOther);
    other->addRow(lbOther, edOther);
    layout->addLayout(other);

    settingsArea_ = new QVBoxLayout;
    settingsArea_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(settingsArea_);

    auto* bottom = new QHBoxLayout;
    btRefresh = new QPushButton(QStringLiteral("Обновить"), this);
    btRefresh->setObjectName(QStringLiteral("btRefresh"));
    bottom->addWidget(btRefresh);
    bottom->addStretch(1);
    Buttons = new QDialogButtonBox(this);
    Buttons->addButton(QStringLiteral("Выбрать"), QDialogButtonBox::AcceptRole);
    Buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    bottom->addWidget(Buttons);
    layout->addLayout(bottom);

    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(btRefresh, &QPushButton::clicked, this, [this] { Refresh(); });
    // Selecting a row drops the typed text. The check for an empty selection matters: typing
    // clears the selection, which triggers this handler too, and without the check the text just
    // typed would be erased.
    connect(lvDevices, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!lvDevices->selectedItems().isEmpty())
            edOther->clear();
        UpdateButtons();
    });
    // textEdited fires for user input only, so the clear() and setText() calls elsewhere do not
    // come back through here.
    connect(edOther, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!text.trimmed().isEmpty())
            lvDevices->clearSelection();
        UpdateButtons();
    });
    // A double click bypasses the accept button, so it repeats the condition under which that
    // button is enabled.
    connect(lvDevices, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (!SelectedDevice().isEmpty())
            accept();
    });
    // Comes last because it uses the widgets created above, the buttons included. Until a caller
    // supplies devices, the list shows the "not found" row and the accept button is disabled.
    SetDevices({}, QString());
}

void TPortChooserDialog::SetNotice(const QString& text) {
    lbNotice->setText(text);
    lbNotice->setVisible(!text.isEmpty());
}

void TPortChooserDialog::SetDevices(const std::vector<serialports::TSerialDevice>& devices,
                                    const QString& bound) {
    // Kept so that Refresh can mark the same binding again in a new listing.
    bound_ = bound;
    lbPort->setText(
        bound.isEmpty()
            ? QStringLiteral("Порт COM%1 будет связан с выбранным устройством.").arg(portNumber_)
            : QStringLiteral("Порт COM%1 будет связан с выбранным устройством (сейчас: %2).")
                  .arg(portNumber_)
                  .arg(bound));
    lvDevices->clear();
    QTreeWidgetItem* selected = nullptr;
    for (const serialports::TSerialDevice& d : devices) {
        QString shown = d.Path;
        if (d.Device != d.Path)
            shown += QStringLiteral(" → ") + d.Device;
        auto* row = new QTreeWidgetItem(lvDevices, {shown, d.Description()});
        row->setData(0, kPathRole, d.Path);
        row->setToolTip(0, shown);
        // The first matching row wins when several lead to the bound device.
        if (!selected && IsBound(d, bound))
            selected = row;
    }
    if (devices.empty()) {
        auto* row = new QTreeWidgetItem(
            lvDevices, {QStringLiteral("Последовательные устройства не найдены"), QString()});
        // Without flags the row cannot be selected, so it never counts as a choice.
        row->setFlags(Qt::NoItemFlags);
    }
    lvDevices->resizeColumnToContents(0);
    edOther->clear();
    if (selected) {
        lvDevices->setCurrentItem(selected);
        selected->setSelected(true);
    } else {
        // A binding to a device in no list (a pseudo-terminal) stays visible and choosable.
        edOther->setText(bound);
    }
    UpdateButtons();
}

QString TPortChooserDialog::SelectedDevice() const {
    // Typed text takes precedence over a row and goes through DevicePath; text of blanks only
    // counts as none.
    const QString typed = edOther->text().trimmed();
    if (!typed.isEmpty())
        return serialports::DevicePath(typed);
    const QList<QTreeWidgetItem*> rows = lvDevices->selectedItems();
    return rows.isEmpty() ? QString() : rows.first()->data(0, kPathRole).toString();
}

// Rebuilds everything from the original binding, so a row picked or a path typed before the
// refresh is replaced by the bound device.
void TPortChooserDialog::Refresh() {
    SetDevices(serialports::ListSerialDevices(root_), bound_);
}

void TPortChooserDialog::UpdateButtons() {
    // The accept button is found by its role, as no pointer to it is kept; the cancel button stays
    // enabled.
    for (QAbstractButton* b : Buttons->buttons())
        if (Buttons->buttonRole(b) == QDialogButtonBox::AcceptRole)
            b->setEnabled(!SelectedDevice().isEmpty());
}

namespace portchooser {

std::optional<QString> ChooseDevice(int portNumber, const QString& linkFolder,
                                    const QString& notice, QWidget* parent) {
    // With a chooser installed, `linkFolder` and `parent` go unused, and line settings are neither
    // read nor written.
    if (InstalledChooser())
        return InstalledChooser()(portNumber, notice);
    TPortChooserDialog dialog(portNumber, parent);
    dialog.SetNotice(notice);
    dialog.SetDevices(serialports::ListSerialDevices(),
                      serialports::BoundDevice(linkFolder, portNumber));
    // The modem line of the port, kept beside the port links; a value that cannot be used is
    // shown as the default and said in the notice.
    auto* line = new TLineControlBox(&dialog);
    comm32::TLineControl control;
    QString error;
    // SetNotice replaces the text, so the caller's notice is joined with the read error instead of
    // being lost.
    if (!serialports::ReadLineSettings(linkFolder, portNumber, control, &error))
        dialog.SetNotice(notice.isEmpty() ? error : notice + QLatin1Char('\n') + error);
    line->SetControl(control);
    dialog.SettingsArea()->addWidget(line);
    if (dialog.exec() != QDialog::Accepted || dialog.SelectedDevice().isEmpty())
        return std::nullopt;
    // Settings are written only if they differ from those loaded. A failed write brings a warning,
    // but the chosen device is still returned.
    if (line->Control() != control &&
        !serialports::WriteLineSettings(linkFolder, portNumber, line->Control(), &error))
        QMessageBox::warning(parent, QStringLiteral("ЛМ-3 HART"), error);
    return dialog.SelectedDevice();
}

// The chooser stays in force for the whole process until another call replaces it.
void SetChooser(TChooser chooser) {
    InstalledChooser() = std::move(chooser);
}

} // namespace portchooser
