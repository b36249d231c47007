/*
 * Shows the about box, compares its three label texts and its frameless flag, and then makes it
 * close through mouse movement alone.
 */
#include "app/ui/about_box.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

namespace tessarin {
namespace {

TEST(AboutBox, ShowsTheProductAndClosesWhenTheMouseMovesOverIt) {
    TAboutBox about;
    about.showCentred();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    EXPECT_EQ(about.findChild<QLabel*>("ProductName")->text(), "TESSARIN");
    EXPECT_EQ(about.findChild<QLabel*>("Comments")->text(), "Data logging software");
    EXPECT_EQ(about.findChild<QLabel*>("Version")->text(), "Version 1.01");
    EXPECT_TRUE(about.windowFlags() & Qt::FramelessWindowHint);
    // Over a label inside it, as a person's mouse would come.
    QWidget* label = about.findChild<QLabel*>("Comments");
    // Two moves to different points, (3, 1) apart, make the pointer really travel inside the
    // label; no button is pressed.
    QTest::mouseMove(label, label->rect().center());
    QTest::mouseMove(label, label->rect().center() + QPoint(3, 1));
    EXPECT_FALSE(about.isVisible());
}

}  // namespace
}  // namespace tessarin
