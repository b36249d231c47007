// The options dialog's Publishing page: it shows publish.ini, OK stores what was filled in,
// a value that cannot be stored keeps the dialog open on the control of its key.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <filesystem>

#include "app/ui/app_settings.h"
#include "app/ui/form_options.h"
#include "publish/publish_settings.h"
#include "support/support.h"

namespace tessarin {
namespace {

// Drives the options dialog through controls found by object name and judges the outcome by the
// bytes of publish.ini, the problem text and whether the dialog is still open. The fixture gives
// each test a temporary folder, settings for a home inside it and a dialog pointed at the ini
// there, which does not exist until a test writes it or OK stores it. Tests show the form before
// filling it, because showing is what loads the file into the controls. Members are built in
// declaration order, so the folder must stay first.
class PublishingPage : public ::testing::Test {
protected:
    PublishingPage()
        : location(SettingsLocation::forHome(QString::fromStdString(dir.str()), "/opt/t/tessarin")),
          settings(location),
          form(settings) {
        form.setPublishSettingsFile(ini);
        test::writeFile(pem, "-----BEGIN CERTIFICATE-----\n");
        test::writeFile(password, "pw\n");
        ::chmod(password.c_str(), 0600);
    }
    // The control has to match both the object name and the type W, so a renamed or retyped
    // control fails here with its name printed.
    template <typename W>
    W* child(const char* name) {
        auto* w = form.findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // setText() replaces the whole content and emits textChanged but not textEdited, so the dialog
    // cannot depend on real key presses here.
    void type(const char* name, const std::string& text) {
        child<QLineEdit>(name)->setText(QString::fromStdString(text));
    }
    void ok() { child<QPushButton>("Button1")->click(); }
    QString problems() { return child<QLabel>("LabelPublishProblems")->text(); }

    test::TempDir dir;
    const std::string ini = dir.str() + "/publish.ini";
    const std::string pem = dir.str() + "/ca.pem";
    const std::string password = dir.str() + "/password";
    SettingsLocation location;
    AppSettings settings;
    TFormOptions form;
};

TEST_F(PublishingPage, OkStoresEveryFilledInValueInPublishIni) {
    form.show();
    auto* pages = child<QTabWidget>("PageControl1");
    pages->setCurrentWidget(child<QWidget>("TabPublishing"));
    // A fresh folder: publishing off, this host's defaults shown.
    EXPECT_FALSE(child<QCheckBox>("CheckPublishEnabled")->isChecked());
    EXPECT_EQ(child<QLineEdit>("EditClientId")->text().toStdString(), DefaultClientId());
    // The index equals the stored number: index 0, chosen below, is written as Qos=0.
    EXPECT_EQ(child<QComboBox>("ComboQos")->currentIndex(), 1);

    child<QCheckBox>("CheckPublishEnabled")->setChecked(true);
    // The blanks at both ends must be gone from the stored line and from the field when it is
    // shown again.
    type("EditBroker", " mqtts://broker.example:9883 ");
    type("EditClientId", "line-2");
    type("EditUsername", "logger");
    type("EditPasswordFile", password);
    type("EditCaFile", pem);
    type("EditCertFile", pem);
    type("EditKeyFile", pem);
    type("EditTopicPrefix", "plant/line2");
    child<QComboBox>("ComboQos")->setCurrentIndex(0);
    child<QComboBox>("ComboFormat")->setCurrentIndex(1);
    child<QCheckBox>("CheckRetain")->setChecked(true);
    ok();
    EXPECT_FALSE(form.isVisible()) << problems().toStdString();

    // The whole file is compared, so the order of the twelve keys and the CRLF line ends are part
    // of what is checked.
    EXPECT_EQ(test::readFile(ini),
              "Enabled=1\r\nBroker=mqtts://broker.example:9883\r\nClientId=line-2\r\n"
              "Username=logger\r\nPasswordFile=" +
                  password + "\r\nCaFile=" + pem + "\r\nCertFile=" + pem + "\r\nKeyFile=" + pem +
                  "\r\nTopicPrefix=plant/line2\r\nQos=0\r\nFormat=influx\r\nRetain=1\r\n");
    std::vector<std::string> read;
    const PublishSettings s = ReadPublishSettings(ini, read);
    EXPECT_TRUE(read.empty());
    EXPECT_TRUE(s.enabled && s.tls && s.retain);
    EXPECT_EQ(s.port, 9883);

    // Shown again as stored; emptied client id and prefix are the defaults again.
    form.show();
    EXPECT_EQ(child<QLineEdit>("EditBroker")->text(), "mqtts://broker.example:9883");
    EXPECT_EQ(child<QComboBox>("ComboFormat")->currentIndex(), 1);
    type("EditClientId", "");
    type("EditTopicPrefix", "");
    child<QCheckBox>("CheckPublishEnabled")->setChecked(false);
    ok();
    const std::string text = test::readFile(ini);
    // An emptied field leaves its key out of the file altogether, so a later read falls back to
    // the default.
    EXPECT_EQ(text.find("ClientId"), std::string::npos) << text;
    EXPECT_EQ(text.find("TopicPrefix"), std::string::npos) << text;
    // rfind() with position 0 can match at the start alone, so this checks that the file begins
    // with Enabled=0; switching off is stored and not expressed by a missing key.
    EXPECT_EQ(text.rfind("Enabled=0\r\n", 0), 0u) << text;
}

TEST_F(PublishingPage, ABadValueKeepsTheDialogOpenOnItsKeyAndStoresNothing) {
    const struct {
        const char* broker;
        const char* edit;  // filled with `value`, then focused with the problem
        const char* value;
        const char* key;
    } cases[] = {
        {"http://broker:1883", "EditBroker", "http://broker:1883", "Broker"},
        {"", "EditBroker", "", "Broker"},  // on, with nowhere to go
        {"mqtt://h:1883", "EditTopicPrefix", "plant/#", "TopicPrefix"},
        {"mqtt://h:1883", "EditPasswordFile", "/no/such/password", "PasswordFile"},
    };
    // Cancel and the next show() must bring back the unstored defaults. Otherwise "plant/#" from
    // the third case would still be in the form during the fourth, and the mended dialog at the
    // end could not be stored.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        form.show();
        child<QCheckBox>("CheckPublishEnabled")->setChecked(true);
        type("EditBroker", c.broker);
        // In the broker cases this types the same text twice; in the others the broker is valid,
        // which leaves this field as the one at fault.
        type(c.edit, c.value);
        ok();
        EXPECT_TRUE(form.isVisible());
        EXPECT_FALSE(std::filesystem::exists(ini));
        EXPECT_TRUE(problems().contains(c.key)) << problems().toStdString();
        // The test does not select the page itself, so in the first round the dialog has to switch
        // to it.
        EXPECT_EQ(child<QTabWidget>("PageControl1")->currentWidget(),
                  child<QWidget>("TabPublishing"));
        // The form's focusWidget() is the child that last took the focus inside it, which holds
        // even when the window is not the active one.
        EXPECT_EQ(form.focusWidget(), child<QWidget>(c.edit));
        child<QPushButton>("Button2")->click();  // Cancel
    }
    // Mended, it is stored, and the problems go.
    form.show();
    child<QCheckBox>("CheckPublishEnabled")->setChecked(true);
    type("EditBroker", "mqtt://h:1883");
    ok();
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(problems().isEmpty());
    EXPECT_NE(test::readFile(ini).find("Broker=mqtt://h:1883\r\n"), std::string::npos);
}

TEST_F(PublishingPage, AHandWrittenFileShowsItsProblemsAndStaysAsItIsWhenNothingChanged) {
    // The remark and the absent keys would not survive a rewrite, and Qos=7 is out of range, so
    // any storing of this page would show.
    const std::string hand = "# by hand\r\nEnabled=1\r\nBroker=mqtt://h:1883\r\nQos=7\r\n";
    test::writeFile(ini, hand);
    form.show();
    EXPECT_TRUE(child<QCheckBox>("CheckPublishEnabled")->isChecked());
    EXPECT_TRUE(problems().contains("Qos=7")) << problems().toStdString();
    child<QCheckBox>("CheckShowSplash")->setChecked(true);  // another page's option
    ok();
    // The stored problem does not hold the dialog open, because the publishing controls were left
    // as they were loaded.
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(test::readFile(ini), hand);
}

TEST_F(PublishingPage, EveryControlIsNamedAndFitsThePage) {
    form.show();
    auto* page = child<QWidget>("TabPublishing");
    // A page gets its final geometry once it is the current one, so it is selected before anything
    // is measured.
    child<QTabWidget>("PageControl1")->setCurrentWidget(page);
    const QList<QWidget*> controls = page->findChildren<QWidget*>();
    int checked = 0;
    for (QWidget* w : controls) {
        if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QCheckBox*>(w) &&
            !qobject_cast<QComboBox*>(w) && !qobject_cast<QPushButton*>(w))
            continue;
        ++checked;
        EXPECT_FALSE(w->objectName().isEmpty());
        EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
        // Positions are relative to the direct parent, so a nested control is mapped to the page
        // before the rectangles are compared.
        const QRect inPage(w->mapTo(page, QPoint(0, 0)), w->size());
        EXPECT_TRUE(page->rect().contains(inPage)) << w->objectName().toStdString();
        EXPECT_GE(w->width(), w->minimumSizeHint().width()) << w->objectName().toStdString();
    }
    // Guards against a loop that checked nothing; a control added to the page has to be counted
    // here too.
    EXPECT_EQ(checked, 16);  // 8 fields, 4 browse buttons, 2 boxes, 2 lists
    for (QLabel* label : page->findChildren<QLabel*>()) {
        if (label->buddy()) {
            EXPECT_FALSE(label->text().isEmpty()) << label->objectName().toStdString();
        }
    }
    if (const QByteArray shot = qgetenv("TESSARIN_PUBLISHING_SHOT"); !shot.isEmpty())
        form.grab().save(QString::fromLocal8Bit(shot));
}

}  // namespace
}  // namespace tessarin
