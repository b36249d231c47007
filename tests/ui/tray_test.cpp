// The tray icon on a desktop that has a tray (scripts/tray-test.sh runs this under Xvfb
// with a tray); elsewhere it says why it skips.
#include <gtest/gtest.h>

#include <QSystemTrayIcon>

#include "app/ui/main_form.h"
#include "ui/program_rig.h"

namespace tessarin {
namespace {

using namespace test;

TEST(Tray, MinimisingHidesToTheTrayWithTheOpenChannelsAsHintUnlessTooLong) {
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        GTEST_SKIP() << "this desktop has no system tray (run scripts/tray-test.sh)";
    const struct {
        std::vector<std::string> names;
        QString hint;  // empty: the hint stays as it was
    } cases[] = {
        {{"Flow", "Temp"}, "Flow\nTemp\n"},
        // 3 x 21 characters with their line feeds: 63, still taken; 3 x 22: 66, too long.
        {{"Flow_of_the_boiler_1", "Flow_of_the_boiler_2", "Flow_of_the_boiler_3"},
         "Flow_of_the_boiler_1\nFlow_of_the_boiler_2\nFlow_of_the_boiler_3\n"},
        {{"Flow_of_the_boiler_01", "Flow_of_the_boiler_02", "Flow_of_the_boiler_03"}, ""},
    };
    for (const auto& c : cases) {
        ProgramRig rig;
        ASSERT_EQ(rig.startSlave(), "");
        std::vector<StoredChannel> channels;
        for (const std::string& n : c.names) channels.push_back({n, "Plant", 1, 8, 1, 0});
        rig.storeChannels(channels);
        rig.storeOption("HideIconTray", true);
        ASSERT_TRUE(rig.startSession());
        TMainForm& form = *rig.session().mainForm();
        ASSERT_TRUE(form.trayIconVisible());
        const QString before = form.trayHint();

        form.showMinimized();
        EXPECT_TRUE(rig.waitUntil([&] { return !form.isVisible(); }, 3000));
        EXPECT_EQ(form.trayHint().toStdString(),
                  (c.hint.isEmpty() ? before : c.hint).toStdString());
        form.Restore1Click();
        EXPECT_TRUE(form.isVisible());
        EXPECT_FALSE(form.isMinimized());

        // Exit from the tray menu while the window is away in the tray runs the close path.
        form.showMinimized();
        EXPECT_TRUE(rig.waitUntil([&] { return !form.isVisible(); }, 3000));
        rig.prompts.answers = {ShellPrompts::Answer::Ok};
        form.Exit2Click();
        EXPECT_EQ(rig.prompts.asked.back(), "Are you sure to exit?");
        EXPECT_TRUE(form.closeAccepted());
        EXPECT_FALSE(form.trayIcon()->isVisible());
    }
}

TEST(Tray, WithoutATrayTheOptionLeavesMinimisingAsUsual) {
    if (QSystemTrayIcon::isSystemTrayAvailable()) GTEST_SKIP() << "this desktop has a tray";
    ProgramRig rig;
    rig.storeOption("HideIconTray", true);
    ASSERT_TRUE(rig.startSession());
    TMainForm& form = *rig.session().mainForm();
    EXPECT_FALSE(form.trayIconVisible());
    form.showMinimized();
    rig.waitUntil([] { return false; }, 100);
    EXPECT_TRUE(form.isVisible());  // on the taskbar, not hidden away
    rig.prompts.answers = {ShellPrompts::Answer::Ok};
    EXPECT_TRUE(form.close());
}

}  // namespace
}  // namespace tessarin
