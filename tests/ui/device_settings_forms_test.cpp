// The node and serial settings windows as the wizard and the main menu open them.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <filesystem>
#include <optional>
#include <utility>

#include "acquisition/merge_groups.h"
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

// A pseudo-terminal standing in for a serial port; `port` is empty when none can be had.
struct Pty {
    // The other end can be opened only after it has been granted and unlocked, so the name is
    // fetched last. O_NOCTTY keeps the terminal from becoming the controlling one of the test
    // process.
    Pty() : master(::posix_openpt(O_RDWR | O_NOCTTY)) {
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0)
            port = ::ptsname(master);
    }
    ~Pty() {
        if (master >= 0) ::close(master);
    }
    // A copy would close the same descriptor a second time.
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    // Negative when no terminal could be opened. It stays open for the object's whole life,
    // because the port exists only as long as this end does.
    int master;
    std::string port;
};

TEST(DeviceSettingsForms, NewNodeIsRefusedWhenItCouldNeverConnectThenReachesTheWizard) {
    ProgramRig rig;
    ASSERT_TRUE(rig.startSession());
    TAddNewDeviceForm& wizard = *rig.session().wizard();
    TFormEthernetList& dialog = *rig.session().ethernetForm();
    // Calls the button's handler directly to bring up the wizard; the node settings are then
    // reached from it by real clicks.
    rig.session().mainForm()->SpeedButton2Click();
    wizard.findChild<QRadioButton*>("RadioTcp")->click();
    wizard.findChild<QPushButton*>("Button6")->click();
    ASSERT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.findChild<QRadioButton*>("RadioRtu")->isChecked());
    EXPECT_EQ(dialog.findChild<QLineEdit*>("Edit1")->text(), "502");
    EXPECT_TRUE(dialog.findChild<QCheckBox*>("MergeCheck")->isChecked());
    EXPECT_EQ(dialog.findChild<QSpinBox*>("MergeGap_SpinBox")->value(), 8);
    // The four boxes of the address must be equally wide.
    const int width = dialog.findChild<QLineEdit*>("Edit2")->width();
    for (const char* box : {"Edit3", "Edit4", "Edit5"})
        EXPECT_EQ(dialog.findChild<QLineEdit*>(box)->width(), width) << box;
    const char* edits[] = {"Edit2", "Edit3", "Edit4", "Edit5", "Edit1"};
    // In the order of the boxes above: four parts of an address, two of them with leading zeros,
    // and a port of 0, just below the valid range.
    const char* typed[] = {"192", "168", "001", "010", "0"};
    for (int i = 0; i < 5; ++i) dialog.findChild<QLineEdit*>(edits[i])->setText(typed[i]);
    dialog.findChild<QPushButton*>("Button1")->click();
    // The whole list is compared, so exactly one message appeared. The window stays open for the
    // port to be corrected.
    EXPECT_EQ(rig.prompts.shown,
              std::vector<std::string>{"Error: Please enter the port number between 1 and 65535"});
    EXPECT_TRUE(dialog.isVisible());

    dialog.findChild<QLineEdit*>("Edit1")->setText("502");
    dialog.findChild<QPushButton*>("Button1")->click();
    EXPECT_FALSE(dialog.isVisible());
    // The wizard shows the node as it was typed, while the manager's key pads the port to five
    // digits: 502 becomes 00502.
    EXPECT_EQ(wizard.findChild<QComboBox*>("ComboBox1")->currentText(), "192.168.001.010:502");
    ASSERT_EQ(rig.session().manager()->deviceCount(), 1);
    EXPECT_EQ(rig.session().manager()->deviceKey(0), "192.168.001.010:00502");

    // "Conf." shows the node as stored.
    wizard.findChild<QPushButton*>("Button5")->click();
    ASSERT_TRUE(dialog.isVisible());
    // The leading zero typed as 010 is gone when the stored address is shown again.
    EXPECT_EQ(dialog.findChild<QLineEdit*>("Edit5")->text(), "10");
    EXPECT_EQ(dialog.findChild<QLineEdit*>("Edit1")->text(), "502");

    // Switched to Modbus TCP, and shown so the next time.
    dialog.findChild<QRadioButton*>("RadioModbusTcp")->click();
    dialog.findChild<QPushButton*>("Button1")->click();
    // The protocol number the device holds for Modbus TCP.
    EXPECT_EQ(rig.session().manager()->thread(0).GetProtocol(), 2);
    wizard.findChild<QPushButton*>("Button5")->click();
    EXPECT_TRUE(dialog.findChild<QRadioButton*>("RadioModbusTcp")->isChecked());

    // Merging: a smaller gap, then off; "Conf." shows each as the device has it.
    auto* merge = dialog.findChild<QCheckBox*>("MergeCheck");
    auto* gap = dialog.findChild<QSpinBox*>("MergeGap_SpinBox");
    // The window object is reused, so these two pointers stay good each time it opens again.
    gap->setValue(3);
    dialog.findChild<QPushButton*>("Button1")->click();
    EXPECT_EQ(rig.session().manager()->thread(0).GetMergeGap(), 3);
    wizard.findChild<QPushButton*>("Button5")->click();
    EXPECT_EQ(gap->value(), 3);
    merge->click();
    EXPECT_FALSE(gap->isEnabled());
    dialog.findChild<QPushButton*>("Button1")->click();
    // Switched off is stored as a special value of the gap itself, so the spin box has no number
    // to offer and is disabled.
    EXPECT_EQ(rig.session().manager()->thread(0).GetMergeGap(), kMergeOff);
    wizard.findChild<QPushButton*>("Button5")->click();
    EXPECT_FALSE(merge->isChecked());
    EXPECT_FALSE(gap->isEnabled());
}

TEST(DeviceSettingsForms, MainMenuOpensTheSerialSettings) {
    ProgramRig rig;
    ASSERT_TRUE(rig.startSession());
    QAction* entry = rig.session().mainForm()->findChild<QAction*>("ComPortSettings1");
    // The entry can be used in a new session, before any device exists.
    ASSERT_TRUE(entry->isEnabled());
    entry->trigger();
    TComportForm& dialog = *rig.session().comportForm();
    ASSERT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.findChild<QComboBox*>("Baud_ComboBox")->currentText(), "9600");
    EXPECT_EQ(dialog.findChild<QComboBox*>("Parity_ComboBox")->count(), 5);
    EXPECT_TRUE(dialog.findChild<QCheckBox*>("MergeCheck")->isChecked());
    EXPECT_EQ(dialog.findChild<QSpinBox*>("MergeGap_SpinBox")->value(), 8);
    // Fixed in size by its layout, yet wide enough for its caption in a title bar.
    EXPECT_GE(dialog.width(), captionRoom(dialog));
    // Another window with a fixed size, held to the same rule about its caption.
    ExportOptionsDialog exportOptions(QSize(800, 600), 90, true);
    exportOptions.show();
    EXPECT_GE(exportOptions.width(), captionRoom(exportOptions));
    dialog.findChild<QPushButton*>("Button2")->click();
    EXPECT_FALSE(dialog.isVisible());
}

// A pseudo-terminal that another opener holds, as another program would.
TEST(DeviceSettingsForms, SerialSettingsOfAPortInUseShowOnlyTheMessage) {
    const Pty pty;
    ASSERT_FALSE(pty.port.empty());
    const std::string& port = pty.port;
    // Keeps the port open until the end of the test, so the program's own attempt to open it
    // fails.
    SerialPort holder(port, SerialSettings{});
    ASSERT_TRUE(holder.open());

    ProgramRig rig;
    ASSERT_TRUE(rig.startSession());
    TComportForm& dialog = *rig.session().comportForm();
    // Asks for the settings of this port directly, as the wizard's button would. The refusal must
    // come before the window is shown and must leave no device behind.
    dialog.ConfigureBtnClick(QString::fromStdString(port));
    EXPECT_EQ(
        rig.prompts.shown,
        std::vector<std::string>{"Error: " + port + " is probably using by another application!"});
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(rig.session().manager()->deviceCount(), 0);

    // Typed into the dialog's own port list: the shorter message.
    rig.session().mainForm()->findChild<QAction*>("ComPortSettings1")->trigger();
    // Setting the text alone does not stand for the user's finished choice, so the handler is
    // called by hand.
    dialog.findChild<QComboBox*>("ComboComPort")->setEditText(QString::fromStdString(port));
    dialog.ComboComPortChange();
    // The first message is still in the list, so only the newest one is compared.
    EXPECT_EQ(rig.prompts.shown.back(), "Error: " + port + " is using by another application!");
    EXPECT_EQ(rig.session().manager()->deviceCount(), 0);
    holder.close();
}

// The ports a test offers, in place of the machine's own, for as long as it lives.
class ExtraPorts {
public:
    explicit ExtraPorts(const std::string& ports) {
        // Copied before the variable is overwritten, because the pointer from getenv may not
        // survive setenv.
        if (const char* p = std::getenv("TESSARIN_EXTRA_PORTS")) saved_ = p;
        ::setenv("TESSARIN_EXTRA_PORTS", ports.c_str(), 1);
    }
    ~ExtraPorts() {
        // A variable that was not set is removed again; leaving it empty would not be the same
        // state.
        saved_ ? ::setenv("TESSARIN_EXTRA_PORTS", saved_->c_str(), 1)
               : ::unsetenv("TESSARIN_EXTRA_PORTS");
    }

private:
    // Empty when the variable was not set before, which differs from being set to an empty text.
    std::optional<std::string> saved_;
};

// An adapter seen under a stable by-id link and under its short name (a pseudo-terminal
// stands in for it): both lists show the link with the short name beside it, and what is
// stored is the link as chosen, not the text shown.
TEST(DeviceSettingsForms, PortListsOfferStableNamesAndTheChannelKeepsTheOneChosen) {
    const Pty pty;
    ASSERT_FALSE(pty.port.empty());
    const std::string& shortPath = pty.port;
    // The last part of the path: /dev/pts/5 gives 5, and the list then shows the link followed by
    // (5).
    const std::string shortName = std::filesystem::path(shortPath).filename().string();
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "by-id");
    const std::string link = dir.str() + "/by-id/usb-FTDI_FT232R_A10K1-if00-port0";
    // A real link to the terminal, so both names open the same device.
    std::filesystem::create_symlink(shortPath, link);
    // The link and the short path, joined by a colon. Set before the session starts, so that the
    // program finds them when it builds its lists.
    const ExtraPorts ports(link + ":" + shortPath);
    const QString shown = QString::fromStdString(link + " (" + shortName + ")");

    ProgramRig rig;
    ASSERT_TRUE(rig.startSession());
    ChannelManager& manager = *rig.session().manager();
    TAddNewDeviceForm& wizard = *rig.session().wizard();
    rig.session().mainForm()->SpeedButton2Click();
    auto* wizardPorts = wizard.findChild<QComboBox*>("COMPort_ComboBox");
    // Searches the value kept behind each entry, not the text shown. The result is -1 when there
    // is none.
    const int entry = wizardPorts->findData(QString::fromStdString(link));
    ASSERT_GE(entry, 0);
    EXPECT_EQ(wizardPorts->itemText(entry), shown);
    // The short path remains on offer as an entry of its own, shown without an addition.
    const int plain = wizardPorts->findData(QString::fromStdString(shortPath));
    ASSERT_GE(plain, 0);
    EXPECT_EQ(wizardPorts->itemText(plain).toStdString(), shortPath);

    const std::pair<const char*, const char*> fields[] = {
        {"ChannelName_Edit", "Level"}, {"ReadInterval_Edit", "1"},   {"ResponseTime_Edit", "20"},
        {"TimeOut_Edit", "300"},       {"SlaveID_Edit", "1"},        {"Offset_Edit", "0"},
        {"EditFileInterval", "60"},    {"EditFolderInterval", "24"}, {"EditTitleName", "Level"},
    };
    for (const auto& [name, text] : fields) wizard.findChild<QLineEdit*>(name)->setText(text);
    wizard.findChild<QComboBox*>("GroupNamesCombo")->setEditText("Tank");
    wizard.findChild<QComboBox*>("Function_Edit")->setCurrentIndex(1);
    wizard.findChild<QComboBox*>("ComboValueFormat")->setCurrentIndex(0);
    wizardPorts->setCurrentIndex(entry);
    wizard.AddChannelClick();
    // The message is read only if the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(rig.prompts.shown.empty()) << rig.prompts.shown.front();
    ASSERT_EQ(manager.deviceCount(), 1);
    // Both the device's key and the channel file hold the bare link. The short name in brackets is
    // only for display and would not open as a port.
    EXPECT_EQ(manager.deviceKey(0), link);
    const std::string stored = readFile(manager.paths().channelFolder + "Level.chn");
    EXPECT_NE(stored.find("ComPort=" + link + "\r\n"), std::string::npos) << stored;
    // Shown again as chosen.
    wizard.OpenForChannel(0, 0);
    // The stored link is turned back into the entry with the short name beside it.
    EXPECT_EQ(wizardPorts->currentText(), shown);
    wizard.hide();

    // The serial settings: the chosen entry is the link's device; a typed name stays as typed.
    rig.session().mainForm()->findChild<QAction*>("ComPortSettings1")->trigger();
    TComportForm& dialog = *rig.session().comportForm();
    auto* dialogPorts = dialog.findChild<QComboBox*>("ComboComPort");
    const int dialogEntry = dialogPorts->findData(QString::fromStdString(link));
    ASSERT_GE(dialogEntry, 0);
    EXPECT_EQ(dialogPorts->itemText(dialogEntry), shown);
    dialogPorts->setCurrentIndex(dialogEntry);
    dialog.ComboComPortChange();
    dialog.findChild<QComboBox*>("Baud_ComboBox")->setEditText("19200");
    dialog.findChild<QPushButton*>("Button1")->click();
    EXPECT_TRUE(rig.prompts.shown.empty()) << rig.prompts.shown.front();
    // Still one device: the settings window found the one the wizard had made, since both use the
    // link as its key. The new baud rate therefore reaches that device.
    ASSERT_EQ(manager.deviceCount(), 1);
    EXPECT_EQ(manager.thread(0).GetBaudRate(), 19200u);

    // Nothing exists under this name, so opening it must fail. The message has to quote the name
    // just as it was typed.
    const std::string typed = dir.str() + "/by-id/usb-Typed-if00";
    rig.session().mainForm()->findChild<QAction*>("ComPortSettings1")->trigger();
    dialogPorts->setEditText(QString::fromStdString(typed));
    dialog.ComboComPortChange();
    ASSERT_EQ(rig.prompts.shown.size(), 1u);
    EXPECT_NE(rig.prompts.shown[0].find(typed), std::string::npos) << rig.prompts.shown[0];
    // A name that could not be opened adds no device.
    EXPECT_EQ(manager.deviceCount(), 1);
    rig.endSession();
}

}  // namespace
}  // namespace tessarin
