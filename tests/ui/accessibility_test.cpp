// Every control a person reaches in the program's own windows carries an accessible name,
// so screen readers and automation find it; object names are the form-design names.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QLabel>
#include <QProgressBar>
#include <QTabWidget>

#include "app/ui/about_box.h"
#include "app/ui/form_options.h"
#include "app/ui/main_form.h"
#include "app/ui/splash_form.h"
#include "app/ui/status_panel.h"
#include "channels/channel_manager.h"
#include "ui/program_rig.h"

namespace tessarin {
namespace {

using namespace test;

std::vector<std::string> unnamedControls(QWidget& window) {
    std::vector<std::string> out;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(w) ||
                             qobject_cast<QAbstractItemView*>(w) ||
                             qobject_cast<QProgressBar*>(w) || qobject_cast<QTabWidget*>(w) ||
                             (w->focusPolicy() != Qt::NoFocus && !qobject_cast<QLabel*>(w));
        // Qt's own parts of a control (viewports, scroll bars, tab bars) speak for it.
        const bool own = !w->objectName().isEmpty() && !w->objectName().startsWith("qt_");
        if (control && own && w->accessibleName().isEmpty())
            out.push_back(w->objectName().toStdString());
    }
    return out;
}

TEST(Accessibility, TheProgramsWindowsNameEveryControl) {
    ProgramRig rig;
    ASSERT_TRUE(rig.startSession());
    TessarinSession& s = rig.session();
    EXPECT_EQ(s.mainForm()->objectName(), "TMainForm");
    for (const char* name : {"TreeView1", "ListViewMain", "StatusBar1", "PageMain", "TabMain",
                             "TabGraph", "TabSheetPageChannels", "SpeedButton1", "SpeedButton2",
                             "SpeedButton4", "LbTime", "Label1", "Label2"})
        EXPECT_NE(s.mainForm()->findChild<QWidget*>(name), nullptr) << name;
    TFormSplash splash;
    for (QWidget* window :
         std::initializer_list<QWidget*>{s.mainForm(), s.options(), s.about(), &splash}) {
        SCOPED_TRACE(window->objectName().toStdString());
        EXPECT_EQ(unnamedControls(*window), std::vector<std::string>{});
    }
}

// The message panel draws its text: a screen reader gets it as the panel's name (Qt tells the
// bus of each change of a name).

TEST(Accessibility, TheMessagePanelsTextIsItsAccessibleName) {
    ProgramRig rig;
    ASSERT_TRUE(rig.startSession());
    TMainForm& form = *rig.session().mainForm();
    StatusPanel* panel = form.statusPanel(1);
    rig.session().manager()->deliveries().setMessage("Flow : TIMEOUT ERROR");
    form.drainDeliveries();
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(panel);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::StaticText);
    EXPECT_EQ(a->text(QAccessible::Name), "Messages: Flow : TIMEOUT ERROR");
    EXPECT_EQ(a->text(QAccessible::Description), "Flow : TIMEOUT ERROR");
    rig.session().manager()->deliveries().setMessage("");
    form.drainDeliveries();
    EXPECT_EQ(a->text(QAccessible::Name), "Messages");
    rig.prompts.answers = {ShellPrompts::Answer::Ok};
    form.close();
}

TEST(MainWindowGeometry, IsRememberedBetweenStarts) {
    ProgramRig rig;
    ASSERT_TRUE(rig.startSession());
    rig.session().mainForm()->resize(900, 480);
    const QSize size = rig.session().mainForm()->size();
    rig.prompts.answers = {ShellPrompts::Answer::Ok};
    ASSERT_TRUE(rig.session().mainForm()->close());
    rig.endSession();
    ASSERT_TRUE(rig.startSession());
    EXPECT_EQ(rig.session().mainForm()->size(), size);
}

}  // namespace
}  // namespace tessarin
