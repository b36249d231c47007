// Pictures of every window for a person to look at: runs only when TESSARIN_SCREENSHOTS
// names a folder (see scripts/screenshots.sh, which runs it under Xvfb).
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTreeWidget>

#include "app/ui/about_box.h"
#include "app/ui/form_options.h"
#include "app/ui/main_form.h"
#include "app/ui/splash_form.h"
#include "channels/ui/add_new_device_form.h"
#include "comms/ui/comport_form.h"
#include "comms/ui/form_ethernet_list.h"
#include "comms/ui/form_write2register.h"
#include "ui/program_rig.h"

namespace tessarin {
namespace {

using namespace test;

TEST(Screenshots, EveryWindowOfTheProgramWithThreeRunningChannels) {
    const QString folder = qEnvironmentVariable("TESSARIN_SCREENSHOTS");
    if (folder.isEmpty()) GTEST_SKIP() << "set TESSARIN_SCREENSHOTS to a folder to take them";
    QDir().mkpath(folder);
    ProgramRig rig;
    if (const std::string why = rig.startSlave(); !why.empty()) GTEST_SKIP() << why;
    rig.storeChannels({{"Flow", "Plant", 1, 8, 1, 0},
                       {"Temperature", "Plant", 1, 6, 4, 2},
                       {"Valve", "Doors", 0, 0, 1, 0},
                       {"Beyond", "Doors", 1, 50, 1, 0}});
    ASSERT_TRUE(rig.startSession());
    TMainForm& form = *rig.session().mainForm();
    ProgramRig::waitUntil([] { return false; }, 3000);  // values, points, an error text
    auto save = [&](QWidget& w, const char* name) {
        EXPECT_TRUE(w.grab().save(folder + "/" + name + ".png")) << name;
    };
    save(form, "main_title");
    auto* tree = form.findChild<QTreeWidget*>("TreeView1");
    tree->setCurrentItem(tree->topLevelItem(0)->child(0)->child(1));
    ProgramRig::waitUntil([] { return false; }, 500);
    save(form, "main_chart");
    form.SpeedButton4Click();
    save(form, "charts_page");
    form.SpeedButton1Click();
    form.ListViewMainColumnClick(9);
    ProgramRig::waitUntil([] { return false; }, 600);
    save(form, "channels_page");

    TFormSplash splash;
    splash.showNow();
    splash.setProgress(1, 0, 3, 1);
    splash.setProgress(2, 0, 8, 5);
    save(splash, "splash");
    splash.hide();

    rig.session().about()->showCentred();
    save(*rig.session().about(), "about");
    rig.session().about()->hide();
    form.Options1Click();
    ProgramRig::waitUntil([] { return false; }, 200);
    save(*rig.session().options(), "options");
    if (QScreen* screen = QGuiApplication::primaryScreen())
        screen->grabWindow(0).save(folder + "/screen.png");
    rig.session().options()->hide();
    // The wizard on a running channel's Modbus page: locked, its toolbar usable.
    TAddNewDeviceForm& wizard = *rig.session().wizard();
    wizard.OpenForChannel(0, 0);
    wizard.showPage(1);
    ProgramRig::waitUntil([] { return false; }, 100);
    save(wizard, "wizard_modbus");
    wizard.hide();
    // The write dialog after an acknowledged write to the first channel's slave.
    TFormWrite2Register& write = *rig.session().writeForm();
    write.openForChannel(0, 0);
    write.findChild<QLineEdit*>("EditAddress")->setText("8");
    write.findChild<QLineEdit*>("EditValue")->setText("42");
    write.ButtonWriteValueClick();
    save(write, "write_register");
    write.hide();
    TFormEthernetList& node = *rig.session().ethernetForm();
    node.openForNode(QString::fromStdString(rig.node()));
    save(node, "ethernet_settings");
    node.hide();
    TComportForm& serial = *rig.session().comportForm();
    form.ComPortSettings1Click();
    serial.setWindowTitle("/dev/ttyUSB0 Properties");
    save(serial, "comport_settings");
    serial.hide();
    rig.prompts.answers = {ShellPrompts::Answer::Ok};
    form.close();

    // A first start: nothing stored, the title chart alone.
    ProgramRig fresh;
    ASSERT_TRUE(fresh.startSession());
    ProgramRig::waitUntil([] { return false; }, 1000);
    save(*fresh.session().mainForm(), "main_first_start");
    fresh.prompts.answers = {ShellPrompts::Answer::Ok};
    fresh.session().mainForm()->close();
}

}  // namespace
}  // namespace tessarin
