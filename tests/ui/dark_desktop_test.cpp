// Windows on a dark desktop: what is drawn on a fixed light background keeps dark text.
#include <gtest/gtest.h>

#include <QLabel>

#include "app/ui/splash_form.h"
#include "ui/dark_desktop.h"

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

}  // namespace
}  // namespace tessarin
