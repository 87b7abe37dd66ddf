// The device chooser dialog, offscreen: its rows, the row of the present binding, the typed
// device, and what it hands back.
#include "PortChooserDialog.h"

#include "FakeSystem.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using serialtest::TFakeSystem;

namespace {

// Qt allows one QApplication per process, so the tests share this one, made on first use. It keeps
// references to argc and argv, which therefore have to be static.
QApplication& App() {
    static int argc = 1;
    static char name[] = "portchooser_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // Set before the constructor, which picks the platform plugin. The last argument 0 keeps a
        // value already in the environment, so the tests can also be run on a real display.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Looks the button up by role, so the tests do not depend on its caption; null when no button has
// the accept role.
QPushButton* ChooseButton(TPortChooserDialog& d) {
    for (QAbstractButton* b : d.Buttons->buttons())
        if (d.Buttons->buttonRole(b) == QDialogButtonBox::AcceptRole)
            return qobject_cast<QPushButton*>(b);
    return nullptr;
}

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
    // Two live by-id links, three ttyUSB nodes, ttyACM0, and ttyS0, ttyS2 and ttyS10. The dangling
    // link, the empty slot ttyS1 and ttyUSBx are left out.
    ASSERT_EQ(paths.size(), 9);
    // Row 1, because the links are sorted by name and the Arduino one comes first.
    EXPECT_EQ(paths[1], "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A6008isP-if00-port0 → "
                        "/dev/ttyUSB0");
    // Rows 2 to 4 are ttyUSB0, ttyUSB2 and ttyUSB10, in numeric order.
    EXPECT_EQ(paths[3], "/dev/ttyUSB2");
    EXPECT_EQ(Column(d.lvDevices, 1)[1],
              "FTDI FT232R USB UART (0403:6001), серийный номер A6008isP");
    EXPECT_EQ(d.SelectedDevice(), "/dev/ttyUSB2");
    EXPECT_TRUE(d.edOther->text().isEmpty());
    EXPECT_TRUE(d.lbPort->text().contains("COM2"));
    EXPECT_TRUE(d.lbPort->text().contains("/dev/ttyUSB2"));
    EXPECT_TRUE(ChooseButton(d)->isEnabled());

    // Choosing another row hands back its path as listed (the stable by-id name).
    d.lvDevices->topLevelItem(1)->setSelected(true);
    d.lvDevices->setCurrentItem(d.lvDevices->topLevelItem(1));
    EXPECT_EQ(d.SelectedDevice(), "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A6008isP-if00-port0");
}

TEST(PortChooserDialog, NothingChosenNothingToAccept) {
    App();
    TPortChooserDialog d(1);
    d.SetDevices({}, QString());
    EXPECT_TRUE(d.SelectedDevice().isEmpty());
    EXPECT_FALSE(ChooseButton(d)->isEnabled());
    ASSERT_EQ(d.lvDevices->topLevelItemCount(), 1); // the "nothing found" line
    // Without flags the line can be neither selected nor enabled, so it cannot be taken for a
    // device.
    EXPECT_EQ(d.lvDevices->topLevelItem(0)->flags(), Qt::NoItemFlags);
    EXPECT_TRUE(d.lbNotice->isHidden());
}

TEST(PortChooserDialog, TypedDeviceWinsOverTheListAndShowsABindingInNoList) {
    App();
    TFakeSystem sys;
    sys.Typical();
    TPortChooserDialog d(1);
    // Bound to a pseudo-terminal, which no list has: the binding is shown in the field.
    d.SetDevices(serialports::ListSerialDevices(sys.Root()), "/dev/pts/7");
    // A binding that matches no row must stay visible and remain the selected device, or accepting
    // the dialog unchanged would lose it.
    EXPECT_EQ(d.edOther->text(), "/dev/pts/7");
    EXPECT_TRUE(d.lvDevices->selectedItems().isEmpty());
    EXPECT_EQ(d.SelectedDevice(), "/dev/pts/7");
    EXPECT_TRUE(ChooseButton(d)->isEnabled());

    // Picking a row empties the field; typing empties the row selection.
    d.lvDevices->topLevelItem(6)->setSelected(true);
    EXPECT_TRUE(d.edOther->text().isEmpty());
    // Row 6 follows the two links, the three ttyUSB nodes and ttyACM0.
    EXPECT_EQ(d.SelectedDevice(), "/dev/ttyS0");
    d.edOther->setFocus();
    d.edOther->setText("ttyAMA0");
    // setText emits textChanged but not textEdited, which Qt keeps for user input, so the test
    // emits it to act as typing.
    emit d.edOther->textEdited("ttyAMA0");
    EXPECT_TRUE(d.lvDevices->selectedItems().isEmpty());
    // The bare name comes back as a full path under /dev.
    EXPECT_EQ(d.SelectedDevice(), "/dev/ttyAMA0");
}

TEST(PortChooserDialog, RefreshListsAgainFromItsRoot) {
    App();
    TFakeSystem sys;
    TPortChooserDialog d(1);
    d.SetSystemRoot(sys.Root());
    d.SetDevices({}, QString());
    // The node appears only after the list was filled with nothing, so the row can come only from
    // the refresh. It has no sysfs entry and no by-id link, hence the plain path without an arrow.
    sys.File("dev/ttyUSB0");
    d.btRefresh->click();
    EXPECT_EQ(Column(d.lvDevices, 0), QStringList{"/dev/ttyUSB0"});
}

TEST(PortChooserDialog, NoticeAndSettingsAreaAreThereForTheCaller) {
    App();
    TPortChooserDialog d(1);
    d.SetNotice("Порт COM1 не открылся");
    // The dialog is never shown, so isVisible() would be false in any case; isHidden() tells
    // whether the label itself was hidden.
    EXPECT_FALSE(d.lbNotice->isHidden());
    EXPECT_EQ(d.lbNotice->text(), "Порт COM1 не открылся");
    ASSERT_NE(d.SettingsArea(), nullptr);
    auto* extra = new QLabel("RTS");
    d.SettingsArea()->addWidget(extra);
    // Adding the label to the layout makes the dialog its parent, and the dialog then deletes it.
    EXPECT_EQ(extra->parentWidget(), &d);
}

TEST(PortChooserDialog, InstalledChooserIsAskedInsteadOfTheDialog) {
    App();
    int askedPort = 0;
    QString askedNotice;
    // The lambda refers to locals of this test, so it must be uninstalled before they go out of
    // scope.
    portchooser::SetChooser([&](int port, const QString& notice) -> std::optional<QString> {
        askedPort = port;
        askedNotice = notice;
        return QString("/dev/ttyUSB0");
    });
    // The folder does not exist and there is no parent widget: the answer has to come from the
    // installed function alone.
    EXPECT_EQ(portchooser::ChooseDevice(2, "/nowhere", "причина", nullptr),
              std::optional<QString>("/dev/ttyUSB0"));
    EXPECT_EQ(askedPort, 2);
    EXPECT_EQ(askedNotice, "причина");
    // The checks above use EXPECT, not ASSERT, so a failed one still reaches this reset.
    portchooser::SetChooser({});
}
