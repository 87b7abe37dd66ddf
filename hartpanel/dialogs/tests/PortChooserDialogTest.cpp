// The device chooser dialog, offscreen: its rows, the row of the present binding, the typed
// device, and what it hands back.
#include "PortChooserDialog.h"

#include "FakeSystem.h"
#include "LineControlBox.h"
#include "LineSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using serialtest::TFakeSystem;

namespace {

// A process may have one QApplication, so the tests share this one. It keeps references to argc
// and argv, which is why they are static.
QApplication& App() {
    static int argc = 1;
    static char name[] = "portchooser_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // Must be set before QApplication is constructed, as the platform is chosen there. The
        // last argument 0 leaves a value already in the environment alone.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Finds the button by its role, so the tests do not depend on its caption.
QPushButton* ChooseButton(TPortChooserDialog& d) {
    for (QAbstractButton* b : d.Buttons->buttons())
        if (d.Buttons->buttonRole(b) == QDialogButtonBox::AcceptRole)
            return qobject_cast<QPushButton*>(b);
    return nullptr;
}

// Reads top-level rows in display order, so an index in the result is a row number of the list.
QStringList Column(const QTreeWidget* list, int column) {
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts << list->topLevelItem(i)->text(column);
    return texts;
}

} // namespace

TEST(PortChooserDialog, ShowsTheDevicesWithTheirDescriptionsAndSelectsTheBoundOne) {
    App();
    TFakeSystem sys;
    sys.Typical();
    TPortChooserDialog d(2);
    d.SetDevices(serialports::ListSerialDevices(sys.Root()), "/dev/ttyUSB2");

    const QStringList paths = Column(d.lvDevices, 0);
    ASSERT_EQ(paths.size(), 9);
    // A device with a by-id link is listed as link, arrow and target; row 3, without one, shows
    // its bare path.
    EXPECT_EQ(paths[1], "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A6008isP-if00-port0 → "
                        "/dev/ttyUSB0");
    EXPECT_EQ(paths[3], "/dev/ttyUSB2");
    EXPECT_EQ(Column(d.lvDevices, 1)[1],
              "FTDI FT232R USB UART (0403:6001), серийный номер A6008isP");
    // No row has been touched yet: this selection comes from the binding given to SetDevices().
    EXPECT_EQ(d.SelectedDevice(), "/dev/ttyUSB2");
    EXPECT_TRUE(d.edOther->text().isEmpty());
    EXPECT_TRUE(d.lbPort->text().contains("COM2"));
    EXPECT_TRUE(d.lbPort->text().contains("/dev/ttyUSB2"));
    EXPECT_TRUE(ChooseButton(d)->isEnabled());

    // Choosing another row hands back its path as listed (the stable by-id name).
    d.lvDevices->topLevelItem(1)->setSelected(true);
    // A click changes both the selection and the current item; from code they are two separate
    // calls.
    d.lvDevices->setCurrentItem(d.lvDevices->topLevelItem(1));
    // The arrow and the target seen in the row's text are not part of what is handed back.
    EXPECT_EQ(d.SelectedDevice(), "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A6008isP-if00-port0");
}

TEST(PortChooserDialog, NothingChosenNothingToAccept) {
    App();
    TPortChooserDialog d(1);
    d.SetDevices({}, QString());
    EXPECT_TRUE(d.SelectedDevice().isEmpty());
    EXPECT_FALSE(ChooseButton(d)->isEnabled());
    ASSERT_EQ(d.lvDevices->topLevelItemCount(), 1); // the "nothing found" line
    // Without flags the placeholder line cannot be selected, so it cannot pass for a device.
    EXPECT_EQ(d.lvDevices->topLevelItem(0)->flags(), Qt::NoItemFlags);
    // The dialog is never shown here, so isVisible() would be false in any case; isHidden() tells
    // whether the label itself was hidden.
    EXPECT_TRUE(d.lbNotice->isHidden());
}

TEST(PortChooserDialog, TypedDeviceWinsOverTheListAndShowsABindingInNoList) {
    App();
    TFakeSystem sys;
    sys.Typical();
    TPortChooserDialog d(1);
    // Bound to a pseudo-terminal, which no list has: the binding is shown in the field.
    d.SetDevices(serialports::ListSerialDevices(sys.Root()), "/dev/pts/7");
    EXPECT_EQ(d.edOther->text(), "/dev/pts/7");
    EXPECT_TRUE(d.lvDevices->selectedItems().isEmpty());
    EXPECT_EQ(d.SelectedDevice(), "/dev/pts/7");
    EXPECT_TRUE(ChooseButton(d)->isEnabled());

    // Picking a row empties the field; typing empties the row selection.
    d.lvDevices->topLevelItem(6)->setSelected(true);
    EXPECT_TRUE(d.edOther->text().isEmpty());
    EXPECT_EQ(d.SelectedDevice(), "/dev/ttyS0");
    d.edOther->setFocus();
    d.edOther->setText("ttyAMA0");
    // QLineEdit emits textEdited only for the user's typing, not for setText(), so the test emits
    // it to stand for the keyboard.
    emit d.edOther->textEdited("ttyAMA0");
    EXPECT_TRUE(d.lvDevices->selectedItems().isEmpty());
    // A bare name is completed with the /dev/ directory.
    EXPECT_EQ(d.SelectedDevice(), "/dev/ttyAMA0");
}

TEST(PortChooserDialog, RefreshListsAgainFromItsRoot) {
    App();
    TFakeSystem sys;
    TPortChooserDialog d(1);
    d.SetSystemRoot(sys.Root());
    d.SetDevices({}, QString());
    // Created after SetDevices() got an empty list, so the row can appear only if the button reads
    // the root again.
    sys.File("dev/ttyUSB0");
    d.btRefresh->click();
    EXPECT_EQ(Column(d.lvDevices, 0), QStringList{"/dev/ttyUSB0"});
}

TEST(PortChooserDialog, NoticeAndSettingsAreaAreThereForTheCaller) {
    App();
    TPortChooserDialog d(1);
    d.SetNotice("Порт COM1 не открылся");
    EXPECT_FALSE(d.lbNotice->isHidden());
    EXPECT_EQ(d.lbNotice->text(), "Порт COM1 не открылся");
    ASSERT_NE(d.SettingsArea(), nullptr);
    auto* extra = new QLabel("RTS");
    d.SettingsArea()->addWidget(extra);
    // Adding to the layout gives the label a parent, which proves the area is installed in the
    // dialog and makes the dialog its owner.
    EXPECT_EQ(extra->parentWidget(), &d);
}

TEST(PortChooserDialog, InstalledChooserIsAskedInsteadOfTheDialog) {
    App();
    int askedPort = 0;
    QString askedNotice;
    // The lambda refers to this test's locals, so it must not stay installed after the test
    // returns.
    portchooser::SetChooser([&](int port, const QString& notice) -> std::optional<QString> {
        askedPort = port;
        askedNotice = notice;
        return QString("/dev/ttyUSB0");
    });
    EXPECT_EQ(portchooser::ChooseDevice(2, "/nowhere", "причина", nullptr),
              std::optional<QString>("/dev/ttyUSB0"));
    EXPECT_EQ(askedPort, 2);
    EXPECT_EQ(askedNotice, "причина");
    // Removes the chooser; the modal test further down needs ChooseDevice() to open the real
    // dialog.
    portchooser::SetChooser({});
}

TEST(LineControlBox, ShowsAndGivesBackTheModemLine) {
    App();
    TLineControlBox box;
    EXPECT_EQ(box.Control(), comm32::TLineControl{}); // the default: RTS and DTR left alone
    EXPECT_FALSE(box.seDelayBefore->isEnabled());

    // Every field set here differs from the default, so the comparison below would show one lost
    // on the way through the widgets.
    comm32::TLineControl keyed;
    keyed.Rts = comm32::TRtsMode::Keyed;
    keyed.DelayBeforeMs = 5;
    keyed.DelayAfterMs = 2;
    keyed.Dtr = comm32::TDtrMode::Raised;
    box.SetControl(keyed);
    EXPECT_TRUE(box.seDelayBefore->isEnabled());
    EXPECT_TRUE(box.chDtr->isChecked());
    EXPECT_EQ(box.Control(), keyed);

    // RTS not driven: its delays mean nothing and are not handed back.
    box.cbRts->setCurrentIndex(0);
    EXPECT_FALSE(box.seDelayAfter->isEnabled());
    // The delay was 2 before the RTS mode changed; it comes back as 0, while the DTR setting is
    // untouched.
    EXPECT_EQ(box.Control().DelayAfterMs, 0);
    EXPECT_EQ(box.Control().Dtr, comm32::TDtrMode::Raised);
}

// The chooser itself, run modally: the modem line of the port is shown under the list and
// written back only when the choice is accepted.
TEST(PortChooserDialog, ModemLineOfThePortIsShownAndKeptOnAccept) {
    App();
    QTemporaryDir links;
    comm32::TLineControl before;
    before.Rts = comm32::TRtsMode::Keyed;
    before.DelayAfterMs = 4;
    QString error;
    ASSERT_TRUE(serialports::WriteLineSettings(links.path(), 2, before, &error));

    // Cancel goes first: it must leave the file as it was, so the second pass again starts from
    // `before`. After an accepted pass the check of `shown` would fail.
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "accepted" : "cancelled");
        comm32::TLineControl shown;
        // ChooseDevice() does not return until its dialog closes, so the timer is queued
        // beforehand and fires inside the dialog's own event loop.
        QTimer::singleShot(0, [&] {
            TPortChooserDialog* dialog = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<TPortChooserDialog*>(w); d && d->isVisible())
                    dialog = d;
            ASSERT_NE(dialog, nullptr);
            auto* box = dialog->findChild<TLineControlBox*>();
            ASSERT_NE(box, nullptr);
            // Read before the widgets are changed, to catch what was loaded from the file.
            shown = box->Control();
            // Relies on the combo box listing the modes in the order of the enum's values.
            box->cbRts->setCurrentIndex(static_cast<int>(comm32::TRtsMode::Rs485));
            box->chDtr->setChecked(true);
            dialog->edOther->setText(QStringLiteral("/dev/pts/7"));
            accept ? dialog->accept() : dialog->reject();
        });
        const std::optional<QString> device =
            portchooser::ChooseDevice(2, links.path(), QString(), nullptr);
        EXPECT_EQ(shown, before);
        EXPECT_EQ(device.has_value(), accept);

        comm32::TLineControl stored;
        ASSERT_TRUE(serialports::ReadLineSettings(links.path(), 2, stored, &error));
        // Starts from `before`, so the delay of 4 ms is expected to survive acceptance along with
        // the two changed fields.
        comm32::TLineControl expected = before;
        if (accept) {
            expected.Rts = comm32::TRtsMode::Rs485;
            expected.Dtr = comm32::TDtrMode::Raised;
        }
        EXPECT_EQ(stored, expected);
    }
}
