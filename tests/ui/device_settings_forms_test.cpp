// The node and serial settings windows as the wizard and the main menu open them.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "acquisition/serial_port.h"
#include "app/ui/main_form.h"
#include "channels/channel_manager.h"
#include "channels/ui/add_new_device_form.h"
#include "charts/ui/caption_room.h"
#include "charts/ui/export_options_dialog.h"
#include "comms/ui/comport_form.h"
#include "comms/ui/form_ethernet_list.h"
#include "ui/program_rig.h"

namespace tessarin {
namespace {

using namespace test;

TEST(DeviceSettingsForms, NewNodeIsRefusedWhenItCouldNeverConnectThenReachesTheWizard) {
    ProgramRig rig;
    ASSERT_TRUE(rig.startSession());
    TAddNewDeviceForm& wizard = *rig.session().wizard();
    TFormEthernetList& dialog = *rig.session().ethernetForm();
    rig.session().mainForm()->SpeedButton2Click();
    wizard.findChild<QRadioButton*>("RadioTcp")->click();
    wizard.findChild<QPushButton*>("Button6")->click();
    ASSERT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.findChild<QRadioButton*>("RadioRtu")->isChecked());
    EXPECT_EQ(dialog.findChild<QLineEdit*>("Edit1")->text(), "502");
    const int width = dialog.findChild<QLineEdit*>("Edit2")->width();
    for (const char* box : {"Edit3", "Edit4", "Edit5"})
        EXPECT_EQ(dialog.findChild<QLineEdit*>(box)->width(), width) << box;
    const char* edits[] = {"Edit2", "Edit3", "Edit4", "Edit5", "Edit1"};
    const char* typed[] = {"192", "168", "001", "010", "0"};
    for (int i = 0; i < 5; ++i) dialog.findChild<QLineEdit*>(edits[i])->setText(typed[i]);
    dialog.findChild<QPushButton*>("Button1")->click();
    EXPECT_EQ(rig.prompts.shown,
              std::vector<std::string>{"Error: Please enter the port number between 1 and 65535"});
    EXPECT_TRUE(dialog.isVisible());

    dialog.findChild<QLineEdit*>("Edit1")->setText("502");
    dialog.findChild<QPushButton*>("Button1")->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(wizard.findChild<QComboBox*>("ComboBox1")->currentText(), "192.168.001.010:502");
    ASSERT_EQ(rig.session().manager()->deviceCount(), 1);
    EXPECT_EQ(rig.session().manager()->deviceKey(0), "192.168.001.010:00502");

    // "Conf." shows the node as stored.
    wizard.findChild<QPushButton*>("Button5")->click();
    ASSERT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.findChild<QLineEdit*>("Edit5")->text(), "10");
    EXPECT_EQ(dialog.findChild<QLineEdit*>("Edit1")->text(), "502");

    // Switched to Modbus TCP, and shown so the next time.
    dialog.findChild<QRadioButton*>("RadioModbusTcp")->click();
    dialog.findChild<QPushButton*>("Button1")->click();
    EXPECT_EQ(rig.session().manager()->thread(0).GetProtocol(), 2);
    wizard.findChild<QPushButton*>("Button5")->click();
    EXPECT_TRUE(dialog.findChild<QRadioButton*>("RadioModbusTcp")->isChecked());
}

TEST(DeviceSettingsForms, MainMenuOpensTheSerialSettings) {
    ProgramRig rig;
    ASSERT_TRUE(rig.startSession());
    QAction* entry = rig.session().mainForm()->findChild<QAction*>("ComPortSettings1");
    ASSERT_TRUE(entry->isEnabled());
    entry->trigger();
    TComportForm& dialog = *rig.session().comportForm();
    ASSERT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.findChild<QComboBox*>("Baud_ComboBox")->currentText(), "9600");
    EXPECT_EQ(dialog.findChild<QComboBox*>("Parity_ComboBox")->count(), 5);
    // Fixed in size by its layout, yet wide enough for its caption in a title bar.
    EXPECT_GE(dialog.width(), captionRoom(dialog));
    ExportOptionsDialog exportOptions(QSize(800, 600), 90, true);
    exportOptions.show();
    EXPECT_GE(exportOptions.width(), captionRoom(exportOptions));
    dialog.findChild<QPushButton*>("Button2")->click();
    EXPECT_FALSE(dialog.isVisible());
}

// A pseudo-terminal that another opener holds, as another program would.
TEST(DeviceSettingsForms, SerialSettingsOfAPortInUseShowOnlyTheMessage) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string port = ::ptsname(master);
    SerialPort holder(port, SerialSettings{});
    ASSERT_TRUE(holder.open());

    ProgramRig rig;
    ASSERT_TRUE(rig.startSession());
    TComportForm& dialog = *rig.session().comportForm();
    dialog.ConfigureBtnClick(QString::fromStdString(port));
    EXPECT_EQ(
        rig.prompts.shown,
        std::vector<std::string>{"Error: " + port + " is probably using by another application!"});
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(rig.session().manager()->deviceCount(), 0);

    // Typed into the dialog's own port list: the shorter message.
    rig.session().mainForm()->findChild<QAction*>("ComPortSettings1")->trigger();
    dialog.findChild<QComboBox*>("ComboComPort")->setEditText(QString::fromStdString(port));
    dialog.ComboComPortChange();
    EXPECT_EQ(rig.prompts.shown.back(), "Error: " + port + " is using by another application!");
    EXPECT_EQ(rig.session().manager()->deviceCount(), 0);
    holder.close();
    ::close(master);
}

}  // namespace
}  // namespace tessarin
