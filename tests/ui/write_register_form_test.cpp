// The write dialog opened from a channel's chart window, typed into and written through the
// channel's device against the independent slave: the lamp, the warnings, the key filter.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include "app/ui/main_form.h"
#include "channels/channel_manager.h"
#include "channels/ui/add_new_device_form.h"
#include "charts/ui/graph_form.h"
#include "comms/ui/form_write2register.h"
#include "sim/sim_server.h"
#include "support/echoing_sim.h"
#include "ui/program_rig.h"

namespace tessarin {
namespace {

using namespace test;

// Fixture that starts a slave, stores one channel and runs a session until that channel has
// polled. The tests then drive the session's write dialog by object name and use the channel's
// polled value as independent proof of a write.
class WriteRegisterForm : public ::testing::Test {
protected:
    void SetUp() override {
        // startSlave returns an empty string on success, otherwise the reason; skipping here also
        // keeps the test body from running.
        if (const std::string why = rig.startSlave(); !why.empty()) GTEST_SKIP() << why;
        rig.storeChannels({{"Setpoint", "Plant", 1, 9, 0, 0}});
        ASSERT_TRUE(rig.startSession());
        // Waiting for the first reading, 7, shows that polling works before a test writes, so a
        // later change can be put down to the write.
        ASSERT_TRUE(ProgramRig::waitUntil([&] { return value() == "7"; }, 10'000)) << value();
    }
    std::string value() {
        const auto& rows = rig.session().manager()->mainList().rows();
        return rows.empty() ? "" : rows[0].value;
    }
    TFormWrite2Register& dialog() { return *rig.session().writeForm(); }
    template <typename T>
    T* child(const char* name) {
        // The name must be the widget's object name and T its class or a base of it; otherwise
        // findChild gives null, and the expectation reports which name failed.
        T* w = dialog().findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Clears the field directly, then sends real key events one by one, so the dialog's key filter
    // sees each character. Setting the text in one go would bypass it.
    void type(const char* edit, const QString& keys) {
        child<QLineEdit>(edit)->clear();
        QTest::keyClicks(child<QLineEdit>(edit), keys);
    }

    ProgramRig rig;
};

TEST_F(WriteRegisterForm, FromTheChartWindowWritesTheChannelsSlaveAndShowsTheLamp) {
    TGraphForm* chart = rig.session().mainForm()->chartWindow(0, 0);
    ASSERT_NE(chart, nullptr);
    chart->findChild<QToolButton*>("WriteSingleRegisterButton")->click();
    ASSERT_TRUE(dialog().isVisible());
    EXPECT_EQ(child<QLineEdit>("EditSlaveId")->text(), "1");
    EXPECT_EQ(child<QComboBox>("ComboComport")->currentText().toStdString(),
              rig.session().manager()->deviceKey(0));
    EXPECT_EQ(dialog().lampColour(), QColor(Qt::white));

    // Letters are dropped; the address label follows the offset.
    type("EditAddress", "9x");
    EXPECT_EQ(child<QLineEdit>("EditAddress")->text(), "9");
    // The label is 40000 plus the offset, so 9 gives 40009 and 12 gives 40012.
    EXPECT_EQ(child<QLabel>("Label5")->text(), "40009");
    // A screen reader hears the register, not only what the label is.
    QAccessibleInterface* address = QAccessible::queryAccessibleInterface(child<QLabel>("Label5"));
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(address->text(QAccessible::Name), "Address 40009");
    // The same interface object is asked again after the edit, so the accessible name has to
    // follow the label instead of staying as first read.
    type("EditAddress", "12");
    EXPECT_EQ(address->text(QAccessible::Name), "Address 40012");
    type("EditAddress", "9");
    type("EditValue", "-12");
    // Return in the value field writes without the button. The lamp is read straight afterwards
    // with no wait, so the write has to finish within the key event.
    QTest::keyClick(child<QLineEdit>("EditValue"), Qt::Key_Return);
    EXPECT_EQ(dialog().lampColour(), QColor(Qt::green));
    // The S16 channel polls on and reads the written value back.
    EXPECT_TRUE(ProgramRig::waitUntil([&] { return value() == "-12"; }, 10'000)) << value();

    // A slave that is not there: red.
    type("EditSlaveId", "9");
    child<QPushButton>("ButtonWriteValue")->click();
    EXPECT_EQ(dialog().lampColour(), QColor(Qt::red));
    // A write that gets no answer must not close the port, since the channel polls through the
    // same device.
    EXPECT_TRUE(rig.session().manager()->thread(0).IsPortOpen());
}

// The wizard's toolbar button stays usable while the channel runs and its pages are locked.
TEST_F(WriteRegisterForm, FromTheWizardWritesTheChannelsSlaveThroughItsDevice) {
    TAddNewDeviceForm& wizard = *rig.session().wizard();
    wizard.OpenForChannel(0, 0);
    QToolButton* button = wizard.findChild<QToolButton*>("WriteRegister");
    ASSERT_NE(button, nullptr);
    // The disabled group shows that the pages really are locked, which gives the enabled button
    // below its meaning.
    EXPECT_FALSE(wizard.findChild<QWidget*>("GroupModbus")->isEnabled());
    ASSERT_TRUE(button->isEnabled());
    button->click();
    ASSERT_TRUE(dialog().isVisible());
    EXPECT_EQ(child<QLineEdit>("EditSlaveId")->text(), "1");
    EXPECT_EQ(child<QComboBox>("ComboComport")->currentText().toStdString(),
              rig.session().manager()->deviceKey(0));
    EXPECT_TRUE(child<QRadioButton>("RadioRtu")->isChecked());
    // The wizard passes on the slave, device and mode but no register offset, so that has to be
    // typed before writing.
    EXPECT_EQ(child<QLineEdit>("EditAddress")->text(), "");

    type("EditAddress", "9");
    type("EditValue", "31");
    child<QPushButton>("ButtonWriteValue")->click();
    EXPECT_EQ(dialog().lampColour(), QColor(Qt::green));
    // 31 differs from the starting 7, so a reading left over from before the write cannot satisfy
    // this.
    EXPECT_TRUE(ProgramRig::waitUntil([&] { return value() == "31"; }, 10'000)) << value();
}

// Over a line that echoes, the lamp and its text say what reading the register back proved.
TEST_F(WriteRegisterForm, TheLampTellsAProvenWriteFromAWarningAndFromTheLinesEcho) {
    SimServer sim(test::EchoingSimWithMovingModel());
    ASSERT_TRUE(sim.start()) << sim.error();
    ChannelManager& manager = *rig.session().manager();
    // The port is known only once the simulator has started. The returned index identifies the new
    // device, and its key selects it in the dialog below in place of the fixture's slave.
    const int d = manager.AddNodeDevice("127.0.0.1:" + std::to_string(sim.boundPort()), 0);
    ASSERT_GE(d, 0);
    rig.session().mainForm()->findChild<QAction*>("WriteData1")->trigger();
    ASSERT_TRUE(dialog().isVisible());
    child<QComboBox>("ComboComport")->setEditText(QString::fromStdString(manager.deviceKey(d)));
    child<QRadioButton>("RadioRtu")->setChecked(true);
    // text is only the beginning of the expected message, because the yellow one goes on with
    // whatever value was read back.
    struct Case {
        const char* slave;
        const char* offset;
        QColor lamp;
        const char* text;
    };
    // Each row writes -12. Offset 100 of slave 1 keeps it, offset 1 acknowledges but reads back
    // something else, and slave 9 returns nothing but the echo.
    const Case cases[] = {
        {"1", "100", Qt::green, "Acknowledged and read back: -12"},
        {"1", "1", Qt::yellow, "Acknowledged, but offset 1 of slave 1 reads back "},
        {"9", "100", Qt::red, "Not acknowledged: only the line's echo came back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.slave) + " at " + c.offset);
        type("EditSlaveId", c.slave);
        type("EditAddress", c.offset);
        type("EditValue", "-12");
        child<QPushButton>("ButtonWriteValue")->click();
        EXPECT_EQ(dialog().lampColour(), c.lamp);
        EXPECT_TRUE(dialog().outcomeText().startsWith(c.text))
            << dialog().outcomeText().toStdString();
        // Every line of it shows: the dialog's fixed size grew with it.
        const QLabel* text = child<QLabel>("LabelOutcome");
        EXPECT_TRUE(text->isVisible());
        // heightForWidth is the height the wrapped text needs at the label's present width; a
        // smaller label would cut off its last lines.
        EXPECT_GE(text->height(), text->heightForWidth(text->width()));
    }
}

TEST_F(WriteRegisterForm, FieldsOutOfRangeAreRefusedWithTheirWarning) {
    rig.session().mainForm()->findChild<QAction*>("WriteData1")->trigger();
    ASSERT_TRUE(dialog().isVisible());
    EXPECT_EQ(child<QComboBox>("ComboComport")->count(), 1);
    child<QComboBox>("ComboComport")
        ->setEditText(QString::fromStdString(rig.session().manager()->deviceKey(0)));
    // 248 is one above the highest slave id, and 40000 is above 32767 although it would fit an
    // unsigned 16-bit register. Both fields are wrong on the first click, yet only the value is
    // reported, so the value is checked first and one failure ends the attempt.
    type("EditSlaveId", "248");
    type("EditAddress", "1");
    type("EditValue", "40000");
    child<QPushButton>("ButtonWriteValue")->click();
    // With the value corrected, the second click gets as far as the slave id and brings up the
    // other warning.
    type("EditValue", "1");
    child<QPushButton>("ButtonWriteValue")->click();
    EXPECT_EQ(rig.prompts.shown,
              (std::vector<std::string>{"Warning: Please enter an integer between -32768 and 32767",
                                        "Warning: Please enter the Slave Id between 1 and 247"}));
    // White is the colour the dialog opens with; a refused entry must not look like a write that
    // was tried and failed, which shows red.
    EXPECT_EQ(dialog().lampColour(), QColor(Qt::white));
}

}  // namespace
}  // namespace tessarin
