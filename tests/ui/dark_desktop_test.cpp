// Windows on a dark desktop: what is drawn on a fixed light background keeps dark text.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QToolButton>

#include "app/ui/main_form.h"
#include "app/ui/splash_form.h"
#include "ui/dark_desktop.h"
#include "ui/program_rig.h"

namespace tessarin {
namespace {

using namespace test;

TEST(DarkDesktop, TheSplashScreenKeepsReadableTextOnItsWhiteWindow) {
    DarkDesktop dark;
    TFormSplash splash;
    for (const char* name : {"Label1", "Label2"}) {
        const auto* label = splash.findChild<QLabel*>(name);
        ASSERT_NE(label, nullptr) << name;
        EXPECT_GE(contrastRatio(label->palette().color(label->foregroundRole()), Qt::white), 4.5)
            << name;
    }
}

// The header bar is drawn with a gradient from white to light blue, the channel list on
// white: their captions and rows keep dark text there.
TEST(DarkDesktop, TheMainWindowsHeaderBarAndChannelListKeepDarkTextOnTheirLightSurfaces) {
    DarkDesktop dark;
    ProgramRig rig;
    ASSERT_TRUE(rig.startSession());
    TMainForm& form = *rig.session().mainForm();
    const QColor gradient[] = {QColor("#ffffff"), QColor("#dce6ff"), QColor("#8fb0ff")};
    for (const char* name : {"SpeedButton4", "SpeedButton1", "SpeedButton2"}) {
        const auto* button = form.findChild<QToolButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        for (const QColor& behind : gradient)
            EXPECT_GE(contrastRatio(button->palette().color(button->foregroundRole()), behind), 4.5)
                << name << " on " << behind.name().toStdString();
    }
    const auto* list = form.findChild<QTableView*>("ListViewMain");
    ASSERT_NE(list, nullptr);
    const QPalette& rows = list->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        EXPECT_GE(contrastRatio(rows.color(group, QPalette::Text), Qt::white), 4.5);
        EXPECT_GE(
            contrastRatio(rows.color(group, QPalette::Text), rows.color(group, QPalette::Base)),
            4.5);
        EXPECT_GE(contrastRatio(rows.color(group, QPalette::Text),
                                rows.color(group, QPalette::AlternateBase)),
                  4.5);
    }
    const QPalette& captions = list->horizontalHeader()->palette();
    EXPECT_GE(contrastRatio(captions.color(QPalette::ButtonText), captions.color(QPalette::Button)),
              4.5);
}

}  // namespace
}  // namespace tessarin
