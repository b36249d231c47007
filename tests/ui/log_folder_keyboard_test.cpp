// "Create New Folder" of the Logging page without the mouse: a button that assistive
// technology presses, and a shortcut beside the folder tree.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <deque>
#include <filesystem>

#include "app/ui/main_form.h"
#include "channels/channel_manager.h"
#include "channels/ui/add_new_device_form.h"
#include "ui/program_rig.h"

namespace tessarin {
namespace {

namespace fs = std::filesystem;
using namespace test;

// Creates one folder through the accessibility interface and another through Ctrl+Shift+N, with
// the name prompt replaced, so that no real dialog opens.
TEST(LogFolderKeyboard, CreateNewFolderIsAButtonAndAShortcut) {
    ProgramRig rig;
    ASSERT_TRUE(rig.startSession());
    TAddNewDeviceForm& wizard = *rig.session().wizard();
    // Names are handed out in order. Once they run out, the prompt returns false, which stands for
    // a cancelled dialog, as in the third request at the end.
    std::deque<QString> names = {"ByButton", "ByKeys"};
    int asked = 0;
    // Only the text prompt is replaced: the wizard's dialogs are copied, changed and handed back,
    // so the others stay as they were.
    WizardDialogs dialogs = wizard.dialogs();
    dialogs.inputText = [&](const QString&, const QString&, QString& text) {
        ++asked;
        if (names.empty()) return false;
        text = names.front();
        names.pop_front();
        return true;
    };
    wizard.setDialogs(dialogs);
    rig.session().mainForm()->SpeedButton2Click();
    auto* pages = wizard.findChild<QTabWidget*>("PageControl1");
    pages->setCurrentWidget(wizard.findChild<QWidget*>("TabSheetOther"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
    const std::string logs = rig.session().manager()->wizard().directory;
    ASSERT_FALSE(logs.empty());
    // The folder has to exist on disk before a new one can be made inside it.
    fs::create_directories(logs);

    auto* button = wizard.findChild<QToolButton*>("CreateNewFolderBtn");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    // Focus policies are bit flags, so the mask accepts a stronger policy too, as long as it
    // includes Tab.
    EXPECT_EQ(button->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->text(QAccessible::Name).startsWith("Create New Folder"))
        << a->text(QAccessible::Name).toStdString();
    ASSERT_NE(a->actionInterface(), nullptr);
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(fs::is_directory(logs + "/ByButton"));

    // The new folder is selected; the shortcut makes the next one inside it.
    auto* tree = wizard.findChild<QTreeView*>("DirectoryListBox1");
    // Key shortcuts depend on the active window and on focus, so both are set before the keys are
    // sent.
    wizard.activateWindow();
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(fs::is_directory(logs + "/ByButton/ByKeys"));
    // The shortcut must work from the button as well as from the tree.
    button->setFocus();
    QTest::keyClick(button, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(asked, 3);  // cancelled: nothing made

    // The wizard is hidden before the main window closes, and the exit question has its answer
    // ready.
    wizard.hide();
    rig.prompts.answers = {ShellPrompts::Answer::Ok};
    rig.session().mainForm()->close();
}

}  // namespace
}  // namespace tessarin
