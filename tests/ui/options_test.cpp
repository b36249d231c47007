// The options dialog and the stored options: INI values with their names, the autostart
// entry, OK and Cancel, and the exit question they choose.
#include "app/ui/form_options.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include "app/ui/app_settings.h"
#include "support/support.h"

namespace tessarin {
namespace {

// Runs the real settings and dialog on a temporary home, with a program path that contains a space
// so that quoting in the autostart entry is exercised.
class Options : public ::testing::Test {
protected:
    Options()
        : location(SettingsLocation::forHome(QString::fromStdString(dir.str()),
                                             "/opt/tessarin dir/bin/tessarin")),
          settings(location),
          form(settings) {}
    QCheckBox* box(const char* name) {
        auto* b = form.findChild<QCheckBox*>(name);
        EXPECT_NE(b, nullptr) << name;
        return b;
    }
    // Only changes the boxes; nothing is stored until Button1 is clicked, and Escape drops the
    // changes.
    void check(bool logon, bool splash, bool tray, bool ask) {
        box("CheckStartLogon")->setChecked(logon);
        box("CheckShowSplash")->setChecked(splash);
        box("CheckHideIconTray")->setChecked(tray);
        box("ckExitWarning")->setChecked(ask);
    }
    // Reads through its own QSettings, independent of the form's fields. A key that was never
    // written also gives 0 from toInt().
    QVariant stored(const char* name) {
        QSettings s(location.iniFile, QSettings::IniFormat);
        return s.value(QString("Tessarin/") + name);
    }

    // Declaration order matters: the location is built from the folder, the settings from the
    // location and the form from the settings.
    test::TempDir dir;
    SettingsLocation location;
    AppSettings settings;
    TFormOptions form;
};

TEST_F(Options, AFreshFolderHasEveryOptionOffAndTheDialogOpensUnchecked) {
    EXPECT_EQ(location.iniFile.toStdString(), dir.str() + "/Tessarin.ini");
    EXPECT_EQ(location.autostartFile.toStdString(), dir.str() + "/autostart/tessarin.desktop");
    const StartupFlags f = settings.ReadStartupOptions();
    EXPECT_FALSE(f.startAtLogon || f.showSplash || f.showTrayIcon);
    form.loadCurrentValues();
    EXPECT_FALSE(form.StartAtLogon || form.ShowSplashScreen || form.ShowTrayIcon ||
                 form.AskToSaveOnExit);
    form.show();
    for (const char* name :
         {"CheckStartLogon", "CheckShowSplash", "CheckHideIconTray", "ckExitWarning"})
        EXPECT_FALSE(box(name)->isChecked()) << name;
    EXPECT_EQ(form.windowTitle(), "Edit Chart");
    // A ticked box means the icon is shown, despite the box's name: it is stored as HideIconTray=1
    // and read back as showTrayIcon true.
    EXPECT_EQ(box("CheckHideIconTray")->text(), "Show Icon on System Tray");
    EXPECT_EQ(box("ckExitWarning")->accessibleName(), "Ask to save settings on exit");
}

TEST_F(Options, OkStoresEveryBoxAndTheAutostartEntryAndANewReaderSeesThem) {
    std::vector<bool> trayCalls;
    // Each OK passes the tray box's state to the handler once, so the two OKs in this test leave
    // {true, false}.
    form.setTrayHandler([&](bool on) { trayCalls.push_back(on); });
    form.show();
    check(true, true, true, true);
    form.findChild<QPushButton*>("Button1")->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(stored("ShowSplash").toInt(), 1);
    EXPECT_EQ(stored("HideIconTray").toInt(), 1);
    EXPECT_EQ(stored("AutoSaveSettings").toInt(), 1);
    EXPECT_EQ(trayCalls, std::vector<bool>{true});
    const std::string entry = test::readFile(location.autostartFile.toStdString());
    // The quotes keep the path in one piece; without them a desktop entry's Exec line would split
    // at the space in "tessarin dir".
    EXPECT_NE(entry.find("Exec=\"/opt/tessarin dir/bin/tessarin\"\n"), std::string::npos) << entry;
    EXPECT_TRUE(form.AskToSaveOnExit);

    // A second reader on the same location shows that the values come from storage, not from the
    // memory of the object that wrote them.
    AppSettings again(location);
    const StartupFlags f = again.ReadStartupOptions();
    EXPECT_TRUE(f.startAtLogon && f.showSplash && f.showTrayIcon);

    // Unchecking removes the entry and stores zeros.
    form.show();
    check(false, false, false, false);
    form.findChild<QPushButton*>("Button1")->click();
    // This reader was created while the entry existed, so the answer has to follow the entry as it
    // is now.
    EXPECT_FALSE(again.startAtLogon());
    EXPECT_EQ(stored("HideIconTray").toInt(), 0);
    EXPECT_EQ(trayCalls, (std::vector<bool>{true, false}));
}

TEST_F(Options, CancelStoresNothingAndNeverStoredBoxesKeepTheUsersState) {
    form.show();
    check(true, false, true, false);
    QTest::keyClick(&form, Qt::Key_Escape);  // Cancel
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(QFile::exists(location.iniFile));
    EXPECT_FALSE(settings.startAtLogon());

    // Only "ShowSplash" is stored now: the other boxes show what the user left.
    {
        // The inner scope destroys this QSettings, which writes the value out before the dialog is
        // shown again.
        QSettings s(location.iniFile, QSettings::IniFormat);
        s.setValue("Tessarin/ShowSplash", 7);  // any non-zero reads as on
    }
    // Showing the dialog again reloads it box by box: the logon tick is dropped because no
    // autostart entry exists, the splash box goes from unticked to ticked because of the stored 7,
    // and the tray box keeps its cancelled tick because it has no stored value.
    form.show();
    EXPECT_FALSE(box("CheckStartLogon")->isChecked());  // no entry: unchecked
    EXPECT_TRUE(box("CheckShowSplash")->isChecked());
    EXPECT_TRUE(box("CheckHideIconTray")->isChecked());
    EXPECT_TRUE(form.ShowSplashScreen);
    EXPECT_TRUE(form.ShowTrayIcon);
}

TEST_F(Options, CurrentValuesKeepTheirStateWhereNothingIsStored) {
    // Set to true by hand with no stored value behind it, so it has to survive the load, while the
    // stored HideIconTray turns ShowTrayIcon on.
    form.AskToSaveOnExit = true;
    {
        QSettings s(location.iniFile, QSettings::IniFormat);
        s.setValue("Tessarin/HideIconTray", 1);
    }
    form.loadCurrentValues();
    EXPECT_TRUE(form.AskToSaveOnExit);
    EXPECT_TRUE(form.ShowTrayIcon);
    EXPECT_FALSE(form.ShowSplashScreen);
}

}  // namespace
}  // namespace tessarin
