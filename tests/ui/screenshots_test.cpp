// Pictures of every window for a person to look at: runs only when TESSARIN_SCREENSHOTS
// names a folder (see scripts/screenshots.sh, which runs it under Xvfb). With
// TESSARIN_SCREENSHOT_THEME=dark the windows are drawn as on a dark desktop: the Fusion style
// with a dark palette. The pictures of the Quick Guide come from the demo, into "guide/".
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTreeWidget>
#include <optional>

#include "app/ui/about_box.h"
#include "app/ui/form_options.h"
#include "app/ui/main_form.h"
#include "app/ui/splash_form.h"
#include "app/ui/status_panel.h"
#include "app/ui/tessarin_session.h"
#include "channels/ui/add_new_device_form.h"
#include "charts/ui/charts_page.h"
#include "comms/ui/comport_form.h"
#include "comms/ui/form_ethernet_list.h"
#include "comms/ui/form_write2register.h"
#include "e2e/child_process.h"
#include "e2e/loopback_port.h"
#include "support/support.h"
#include "ui/dark_desktop.h"
#include "ui/program_rig.h"

namespace tessarin {
namespace {

using namespace test;

// Brings the program's windows into a chosen state and grabs each into a PNG; the checks mostly
// say that a step worked and a picture was saved. The first two tests run a session against a
// slave started by the rig, the third runs the demo. A test skips without a folder, sets up its
// data before the session starts, waits for the windows to fill, then opens, grabs and hides one
// dialog after another. The waits use a condition that stays false, so they last their full time
// on purpose.
bool darkWanted() {
    return qEnvironmentVariable("TESSARIN_SCREENSHOT_THEME") == "dark";
}

// An empty result tells the caller to skip. `under` is appended as it stands and so brings its own
// slash: "/tmp/shots" with "/guide" gives "/tmp/shots/guide". mkpath() also creates missing
// parents and accepts a folder that exists.
QString screenshotFolder(const QString& under = {}) {
    const QString folder = qEnvironmentVariable("TESSARIN_SCREENSHOTS");
    if (folder.isEmpty()) return {};
    QDir().mkpath(folder + under);
    return folder + under;
}

TEST(Screenshots, EveryWindowOfTheProgramWithThreeRunningChannels) {
    const QString folder = screenshotFolder();
    if (folder.isEmpty()) GTEST_SKIP() << "set TESSARIN_SCREENSHOTS to a folder to take them";
    // Declared before the rig, so the theme is in place when the windows are built and is taken
    // down after they are gone. Left empty, the desktop's own look is used.
    std::optional<DarkDesktop> theme;
    if (darkWanted()) theme.emplace();
    ProgramRig rig;
    // startSlave() returns the reason it could not start, or an empty text; a machine that cannot
    // run the slave skips the test and does not fail it.
    if (const std::string why = rig.startSlave(); !why.empty()) GTEST_SKIP() << why;
    // Stored before startSession(), so the channels are already there when the session starts.
    rig.storeChannels({{"Flow", "Plant", 1, 8, 1, 0},
                       {"Temperature", "Plant", 1, 6, 4, 2},
                       {"Valve", "Doors", 0, 0, 1, 0},
                       {"Beyond", "Doors", 1, 50, 1, 0}});
    ASSERT_TRUE(rig.startSession());
    TMainForm& form = *rig.session().mainForm();
    ProgramRig::waitUntil([] { return false; }, 3000);  // values, points, an error text
    // grab() draws the widget itself, so another window lying over it does not show. A failed save
    // is reported by name and the remaining pictures are still taken.
    auto save = [&](QWidget& w, const char* name) {
        EXPECT_TRUE(w.grab().save(folder + "/" + name + ".png")) << name;
    };
    save(form, "main_title");
    auto* tree = form.findChild<QTreeWidget*>("TreeView1");
    // Selecting an item in the tree is what brings up its chart, here the second entry two levels
    // below the first top item.
    tree->setCurrentItem(tree->topLevelItem(0)->child(0)->child(1));
    ProgramRig::waitUntil([] { return false; }, 500);
    save(form, "main_chart");
    // The slots are called directly in place of mouse clicks: this one leads to the charts page,
    // SpeedButton1Click() to the channel list.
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
    // Hidden at once, so that it does not lie over the later picture of the whole screen.
    splash.hide();

    rig.session().about()->showCentred();
    save(*rig.session().about(), "about");
    rig.session().about()->hide();
    // The call returns while the dialog is still open, which is what lets the next lines grab it.
    form.Options1Click();
    ProgramRig::waitUntil([] { return false; }, 200);
    save(*rig.session().options(), "options");
    // Window 0 stands for the whole screen, with everything visible on it at that moment. The
    // result is not checked, and without a primary screen the picture is left out.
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
    // The picture is taken right after this call with no wait between, so it shows the state the
    // call leaves behind.
    write.ButtonWriteValueClick();
    save(write, "write_register");
    write.hide();
    TFormEthernetList& node = *rig.session().ethernetForm();
    node.openForNode(QString::fromStdString(rig.node()));
    save(node, "ethernet_settings");
    node.hide();
    TComportForm& serial = *rig.session().comportForm();
    form.ComPortSettings1Click();
    // Set after the opening click, so the picture carries this title whatever the click put there.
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
    // save() does not create folders, so "guide" has to exist before a name beginning with
    // "guide/" is used.
    QDir().mkpath(folder + "/guide");
    save(*fresh.session().mainForm(), "guide/first_start");
    fresh.prompts.answers = {ShellPrompts::Answer::Ok};
    fresh.session().mainForm()->close();
}

// The status bar while publishing to a Mosquitto of the test's own, then with no broker there.
TEST(Screenshots, PublishingInTheStatusBar) {
    const QString folder = screenshotFolder();
    if (folder.isEmpty()) GTEST_SKIP() << "set TESSARIN_SCREENSHOTS to a folder to take them";
    const std::string mosquitto = "/usr/sbin/mosquitto";
    // X_OK asks whether this user may run the file, so one that is present but not executable also
    // skips the test.
    if (::access(mosquitto.c_str(), X_OK) != 0) GTEST_SKIP() << "mosquitto is not installed";
    TempDir tmp;
    const int port = freeLoopbackPort();
    // Mosquitto started as root changes to the user its configuration names. Naming the current
    // user keeps it able to reach the temporary folder; "root" stands in when the user has no
    // passwd entry.
    const passwd* user = getpwuid(geteuid());
    writeFile(tmp.str() + "/mosquitto.conf", "listener " + std::to_string(port) +
                                                 " 127.0.0.1\nallow_anonymous true\nuser " +
                                                 (user ? user->pw_name : "root") + "\n");
    ChildProcess broker;
    ASSERT_TRUE(broker.start({mosquitto, "-c", tmp.str() + "/mosquitto.conf"}, tmp.str() + "/log"));
    // The port must accept before a session starts, or the connected picture could show a first
    // failed attempt.
    ASSERT_TRUE(ProgramRig::waitUntil([&] { return loopbackAccepts(port); }, 10'000));
    // The order matters: the one broker serves the first round and is stopped in the second, whose
    // session then finds nobody on the same port.
    for (const bool there : {true, false}) {
        // A new rig in each round gives a home of its own, so nothing stored in the first round
        // reaches the second.
        ProgramRig rig;
        if (const std::string why = rig.startSlave(); !why.empty()) GTEST_SKIP() << why;
        rig.storeChannels({{"Flow", "Plant", 1, 8, 1, 0}, {"Temperature", "Plant", 1, 6, 4, 2}});
        if (!there) broker.stop();
        writeFile(rig.home() + "publish.ini",
                  "Enabled=1\r\nBroker=mqtt://127.0.0.1:" + std::to_string(port) + "\r\n");
        ASSERT_TRUE(rig.startSession());
        TMainForm& form = *rig.session().mainForm();
        ProgramRig::waitUntil([] { return false; }, 3000);
        // The panel is visible in both rounds: a failing connection is shown there and does not
        // hide it.
        EXPECT_TRUE(form.publishingPanel()->isVisible());
        EXPECT_TRUE(form.grab().save(
            folder + (there ? "/main_publishing_connected.png" : "/main_publishing_failed.png")));
        rig.prompts.answers = {ShellPrompts::Answer::Ok};
        form.close();
    }
}

// The demo's channels draw moving lines; the wizard is filled as the guide's steps describe.
TEST(Screenshots, PicturesOfTheQuickGuideFromTheDemo) {
    const QString folder = screenshotFolder("/guide");
    if (folder.isEmpty()) GTEST_SKIP() << "set TESSARIN_SCREENSHOTS to a folder to take them";
    std::optional<DarkDesktop> theme;
    if (darkWanted()) theme.emplace();
    TempDir home;
    // Declared before the session, which is given a pointer to it, so it outlives the session.
    ScriptedShellPrompts prompts;
    SessionOptions config;
    // The home ends in a slash, the same form in which the rig's home is joined with "publish.ini"
    // above.
    config.home = QString::fromStdString(home.str() + "/");
    config.demo = true;
    config.executable = "/opt/tessarin/bin/tessarin";
    config.prompts = &prompts;
    TessarinSession session(config);
    QString why;
    if (!session.create(why)) GTEST_SKIP() << why.toStdString();
    session.show();
    TMainForm& form = *session.mainForm();
    auto save = [&](QWidget& w, const char* name) {
        EXPECT_TRUE(w.grab().save(folder + "/" + name + ".png")) << name;
    };
    ProgramRig::waitUntil([] { return false; }, 8000);  // points enough for a line

    auto* tree = form.findChild<QTreeWidget*>("TreeView1");
    // The search is recursive because channels lie below other items; exactly one hit is required
    // before front() is used.
    const auto sine = tree->findItems("Sine", Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(sine.size(), 1);
    tree->setCurrentItem(sine.front());
    ProgramRig::waitUntil([] { return false; }, 500);
    save(form, "chart_window");

    form.SpeedButton4Click();
    auto* page = form.findChild<ChartsPage*>();
    ASSERT_NE(page, nullptr);
    // An import that fails becomes a failure of this test, with the title and text it would have
    // reported.
    page->setErrorReport([](const QString& title, const QString& text) {
        ADD_FAILURE() << title.toStdString() << ": " << text.toStdString();
    });
    // arg() fills both places of %1, so "Sine" gives Demo/Sine_1/Sine_1.txt below the log folder.
    for (const char* name : {"Sine", "Walk"})
        page->importFile(QString::fromStdString(session.paths().logFolder) +
                         QString("Demo/%1_1/%1_1.txt").arg(name));
    // The imports are waited for before the picture, as importFile() may return with the work
    // still running.
    page->waitForImports();
    ProgramRig::waitUntil([] { return false; }, 300);
    save(form, "charts_page");
    form.SpeedButton1Click();
    ProgramRig::waitUntil([] { return false; }, 600);
    // Scrolled to the end, where the value and the communication counts stand.
    auto* list = form.findChild<QTableView*>("ListViewMain");
    ASSERT_NE(list, nullptr);
    // The maximum is the far right end of the columns, whatever their widths add up to.
    list->horizontalScrollBar()->setValue(list->horizontalScrollBar()->maximum());
    ProgramRig::waitUntil([] { return false; }, 100);
    save(form, "channels_page");

    TAddNewDeviceForm& wizard = *session.wizard();
    wizard.OpenForNewChannel();
    wizard.findChild<QLineEdit*>("ChannelName_Edit")->setText("Pressure");
    wizard.findChild<QComboBox*>("GroupNamesCombo")->setCurrentText("Process");
    wizard.findChild<QLineEdit*>("ReadInterval_Edit")->setText("0.5");
    wizard.findChild<QLineEdit*>("ResponseTime_Edit")->setText("50");
    wizard.findChild<QLineEdit*>("TimeOut_Edit")->setText("500");
    ProgramRig::waitUntil([] { return false; }, 100);
    save(wizard, "wizard_channel");
    wizard.showPage(1);
    // click() and not setChecked(), so that handlers of the clicked signal run as they do for a
    // user.
    wizard.findChild<QRadioButton*>("RadioSerial")->click();
    wizard.findChild<QComboBox*>("COMPort_ComboBox")->setCurrentIndex(0);
    wizard.findChild<QLineEdit*>("SlaveID_Edit")->setText("1");
    wizard.findChild<QComboBox*>("Function_Edit")->setCurrentIndex(1);
    wizard.findChild<QLineEdit*>("Offset_Edit")->setText("10");
    wizard.findChild<QComboBox*>("IOType_ComboBox")->setCurrentIndex(1);
    ProgramRig::waitUntil([] { return false; }, 100);
    save(wizard, "wizard_serial");
    TComportForm& serial = *session.comportForm();
    form.ComPortSettings1Click();
    save(serial, "comport_settings");
    serial.hide();
    wizard.findChild<QRadioButton*>("RadioTcp")->click();
    // The same address and port are entered field by field in the node dialog below, so the two
    // pictures agree.
    wizard.setNodeText("192.168.1.10:502");
    ProgramRig::waitUntil([] { return false; }, 100);
    save(wizard, "wizard_gateway");
    TFormEthernetList& node = *session.ethernetForm();
    node.openForNewNode();
    const char* const fields[][2] = {
        {"Edit2", "192"}, {"Edit3", "168"}, {"Edit4", "1"}, {"Edit5", "10"}, {"Edit1", "502"}};
    for (const auto& [name, text] : fields) node.findChild<QLineEdit*>(name)->setText(text);
    ProgramRig::waitUntil([] { return false; }, 100);
    save(node, "ethernet_settings");
    node.hide();
    wizard.hide();

    TFormWrite2Register& write = *session.writeForm();
    // The tree item carries the channel's place as a point, x and y being the two arguments of
    // openForChannel(). Reading it there avoids assuming where the demo puts Sine.
    const QPoint sineAt = sine.front()->data(0, Qt::UserRole + 1).toPoint();  // device, slot
    write.openForChannel(sineAt.x(), sineAt.y());
    write.findChild<QLineEdit*>("EditAddress")->setText("100");  // a scratch register
    write.findChild<QLineEdit*>("EditValue")->setText("75");
    write.ButtonWriteValueClick();
    save(write, "write_register");
    write.hide();

    // Queued before close(), as for the rig's sessions, so that no question is left waiting.
    prompts.answers = {ShellPrompts::Answer::Ok};
    form.close();
}

}  // namespace
}  // namespace tessarin
