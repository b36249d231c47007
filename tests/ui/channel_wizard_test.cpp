// The channel wizard driven by keys and clicks against the independent slave: a channel
// typed in, polled, charted and logged, then opened from its chart window, stopped, changed,
// restarted and removed; the field filters, paging, the folder list and the refusals.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <deque>
#include <filesystem>

#include "app/ui/main_form.h"
#include "app/ui/main_list_model.h"
#include "channels/channel_manager.h"
#include "channels/ui/add_new_device_form.h"
#include "charts/ui/graph_form.h"
#include "comms/ui/form_ethernet_list.h"
#include "ui/program_rig.h"

namespace tessarin {
namespace {

namespace fs = std::filesystem;
using namespace test;

// Fixture that runs the whole program on a ProgramRig and answers the wizard's dialogs from its
// own members. startProgram() comes before wizard(), form() or manager(), since these dereference
// objects of the running session. Channels that should exist from the beginning are stored with
// rig.storeChannels() before that call.
class ChannelWizard : public ::testing::Test {
protected:
    // startSlave() returns the reason it could not start, and an empty string on success. Skipping
    // here, in SetUp, keeps the test body from running without a slave to poll.
    void SetUp() override {
        if (const std::string why = rig.startSlave(); !why.empty()) GTEST_SKIP() << why;
    }
    // Starts the session and replaces the wizard's input, file and colour dialogs with callbacks,
    // so no test waits on a window. The callbacks read the fixture's members when they are called,
    // so a test may set inputs, openPath or colour long after this, as long as it does so before
    // the click that needs them.
    void startProgram() {
        ASSERT_TRUE(rig.startSession());
        WizardDialogs d;
        // Each call uses up one queued answer. An empty queue acts as Cancel: the callback returns
        // false and leaves the text alone, but the caption has been recorded by then.
        d.inputText = [this](const QString& caption, const QString&, QString& text) {
            inputCaptions.push_back(caption);
            if (inputs.empty()) return false;
            text = inputs.front();
            inputs.pop_front();
            return true;
        };
        d.openChannelFile = [this](const QString& folder) {
            openFolders.push_back(folder);
            return openPath;
        };
        // A default-constructed QColor is invalid, so a test that sets no colour gets the result
        // of a cancelled dialog.
        d.chooseColour = [this](QColor& c) {
            c = colour;
            return colour.isValid();
        };
        wizard().setDialogs(d);
    }
    TAddNewDeviceForm& wizard() { return *rig.session().wizard(); }
    TMainForm& form() { return *rig.session().mainForm(); }
    ChannelManager& manager() { return *rig.session().manager(); }
    template <class T = QWidget>
    T* child(const char* name) {
        // The search goes through all descendants and needs both the object name and the type to
        // match, so a widget of another type under the same name also gives null and records a
        // failure with that name.
        T* w = wizard().findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QLineEdit* edit(const char* name) { return child<QLineEdit>(name); }
    QToolButton* tool(const char* name) { return child<QToolButton>(name); }
    int page() { return child<QTabWidget>("PageControl1")->currentIndex(); }
    // Types into a field as a person does, after emptying it.
    void type(const char* name, const QString& keys) {
        QLineEdit* e = edit(name);
        // The old text is cleared directly, but the new text arrives as key events, so the field's
        // typing filters act on it. setText would put the text in without any key being pressed.
        e->clear();
        QTest::keyClicks(e, keys);
    }
    void choose(const char* name, int position) {
        // Positions count from 0, and -1 leaves the list with nothing chosen. This changes the
        // index without opening the popup.
        child<QComboBox>(name)->setCurrentIndex(position);
    }
    QString cell(int row, int column) {
        return form().listModel()->index(row, column).data().toString();
    }
    bool locked() {
        // True when all four groups are disabled. A false result therefore proves that at least
        // one group is enabled, not that all of them are.
        return !child<QGroupBox>("GroupChannel")->isEnabled() &&
               !child<QGroupBox>("GroupModbus")->isEnabled() &&
               !child<QGroupBox>("GroupChart")->isEnabled() &&
               !child<QGroupBox>("GroupLog")->isEnabled();
    }
    // The Ethernet node dialog that "Add New" opened, filled in with a.b.c.d:port and OK.
    void enterNode(const QString& node) {
        TFormEthernetList* dialog = rig.session().ethernetForm();
        ASSERT_TRUE(dialog->isVisible());
        // Splitting at dots and the colon turns a.b.c.d:port into five parts. The count is
        // asserted first because the loop below indexes parts 0 to 4.
        const QStringList parts = node.split(QRegularExpression("[.:]"));
        ASSERT_EQ(parts.size(), 5);
        // The edit names do not follow the order of the parts: the four address numbers go to
        // Edit2 to Edit5, and the port, which comes last, goes to Edit1.
        const char* edits[] = {"Edit2", "Edit3", "Edit4", "Edit5", "Edit1"};
        for (int i = 0; i < 5; ++i) dialog->findChild<QLineEdit*>(edits[i])->setText(parts[i]);
        dialog->findChild<QPushButton*>("Button1")->click();
        EXPECT_FALSE(dialog->isVisible());
    }
    // A new channel on slave 1 of the independent slave, typed page by page.
    // The node is entered through "Add New", or chosen from the known ones with `addNode` off.
    void typeChannel(const QString& name, int function, const QString& offset, int ioType,
                     bool addNode = true) {
        // Expects the wizard on page 0 with empty fields and leaves it on page 3, filled in but
        // not started, so a caller can still change a field before pressing AddChannel. `function`
        // and `ioType` are positions in the lists, not the numbers written to the channel file.
        type("ChannelName_Edit", name);
        // The group is typed without clearing the field first, so it relies on the empty field
        // that a new channel starts with; a second call on the same form would append to it.
        QTest::keyClicks(child<QComboBox>("GroupNamesCombo")->lineEdit(), "Plant");
        type("ReadInterval_Edit", "0.2");
        type("ResponseTime_Edit", "20");
        type("TimeOut_Edit", "300");
        tool("BNext")->click();
        // The transport comes first: the node controls are disabled while "Serial" is checked, and
        // click() on a disabled button does nothing.
        child<QRadioButton>("RadioTcp")->click();
        if (addNode) {
            child<QPushButton>("Button6")->click();
            enterNode(QString::fromStdString(rig.node()));
        } else {
            // findText gives -1 for a node that is not in the list, which would leave the channel
            // without a node and make the later start fail visibly.
            choose("ComboBox1",
                   child<QComboBox>("ComboBox1")->findText(QString::fromStdString(rig.node())));
        }
        type("SlaveID_Edit", "1");
        choose("Function_Edit", function);
        type("Offset_Edit", offset);
        choose("IOType_ComboBox", ioType);
        tool("BNext")->click();
        // The second step passes over the chart page, whose settings keep their defaults, to reach
        // the log page.
        tool("BNext")->click();
        // Position 2 shows two decimals. For an unscaled integer they are taken from the raw
        // value, so a register holding 42 reads as 0.42.
        choose("ComboValueFormat", 2);
        type("EditFileInterval", "60");
        type("EditFolderInterval", "24");
        type("EditTitleName", "Title of " + name);
    }

    // The wizard's log directory is the program's own log folder.
    std::string logs() {
        // cleanPath drops a trailing separator, so "/New" can be appended and the result compared
        // as plain text with a slot's logDirectory.
        return QDir::cleanPath(QString::fromStdString(manager().paths().logFolder)).toStdString();
    }
    std::string dataLog(const std::string& name) {
        // Folder and file both carry the suffix _1: channel Flow logs to Flow_1/Flow_1.txt. A file
        // that does not exist yet reads as an empty string, which lets a waiting test call this
        // before the first write.
        const std::string path = logs() + "/" + name + "_1/" + name + "_1.txt";
        return fs::exists(path) ? readFile(path) : std::string();
    }

    ProgramRig rig;
    // Answers for the input dialog, taken from the front, one for each time it opens.
    std::deque<QString> inputs;
    std::vector<QString> inputCaptions;
    std::vector<QString> openFolders;
    QString openPath;
    // Answer of the colour dialog; it stays in force for later clicks until a test changes it.
    QColor colour;
};

// Takes one channel through its whole life. The stages build on each other: the channel keeps
// device 0, slot 0 throughout, and the stop, restart and removal act on the wizard that was opened
// from its chart window.
TEST_F(ChannelWizard, TypedChannelPollsChartsLogsThenStopsChangesRestartsAndGoes) {
    startProgram();
    auto* header = form().findChild<QToolButton*>("SpeedButton2");
    // Checked before the click, because click() on a disabled button is silently ignored and the
    // failure would show up later, at the wizard.
    ASSERT_TRUE(header->isEnabled());
    header->click();
    ASSERT_TRUE(wizard().isVisible());
    EXPECT_EQ(wizard().windowTitle(), "Add New Channel");
    EXPECT_TRUE(tool("AddChannel")->isEnabled());
    EXPECT_FALSE(tool("StopChannel")->isEnabled());
    typeChannel("Flow", 1, "8", 1);  // holding register 8: U16 42, two decimals: 0.42
    // Must be set before the button is clicked, since the colour callback copies it at that
    // moment.
    colour = QColor(0, 0, 255);
    child<QPushButton>("ChannelColorBtn")->click();
    tool("AddChannel")->click();

    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list. The same pattern is used throughout these tests.
    EXPECT_TRUE(rig.prompts.shown.empty()) << rig.prompts.shown.front();
    EXPECT_FALSE(wizard().isVisible());
    ASSERT_EQ(form().listModel()->rowCount(), 1);
    EXPECT_EQ(cell(0, 0), "Flow");
    // Its tree node is in sight, not inside a collapsed group.
    const auto found = form()
                           .findChild<QTreeWidget*>("TreeView1")
                           ->findItems("Flow", Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1);
    // Walks from the found node up to the top level, where parent() is null. One collapsed
    // ancestor would be enough to hide the channel.
    for (QTreeWidgetItem* p = found[0]->parent(); p; p = p->parent())
        EXPECT_TRUE(p->isExpanded()) << p->text(0).toStdString();
    // The interval typed as 0.2 seconds is listed in milliseconds: 0.2 * 1000 = 200.
    EXPECT_EQ(cell(0, 2), "200");
    ASSERT_TRUE(
        rig.waitUntil([&] { return cell(0, MainListModel::kValueColumn) == "0.42"; }, 10'000))
        << cell(0, MainListModel::kValueColumn).toStdString();
    const ChartWindow* chart = manager().charts().window(0, 0);
    // Two points show that polling repeats; a single point could come from one read at the start.
    ASSERT_TRUE(rig.waitUntil([&] { return chart->series.front()->size() >= 2; }, 10'000));
    EXPECT_EQ(manager().thread(0).Slot(0).channelColour, 0xFF0000u);  // blue as 0x00BBGGRR
    // The log is awaited separately from the table and the chart, with a longer limit, because a
    // value on screen does not prove that it has reached the file.
    ASSERT_TRUE(
        rig.waitUntil([&] { return dataLog("Flow").find("0.42") != std::string::npos; }, 15'000))
        << dataLog("Flow");

    // From the chart window: running, so locked, and told why.
    form().chartWindow(0, 0)->findChild<QToolButton*>("ChannelSettingsButton")->click();
    ASSERT_TRUE(wizard().isVisible());
    EXPECT_EQ(wizard().windowTitle(), "Flow Settings");
    EXPECT_EQ(page(), 0);
    EXPECT_TRUE(locked());
    EXPECT_TRUE(tool("StopChannel")->isEnabled());
    EXPECT_FALSE(tool("AddChannel")->isEnabled());
    EXPECT_FALSE(tool("OpenDeviceFile")->isEnabled());
    EXPECT_EQ(child<QGroupBox>("GroupChannel")->toolTip(),
              "Please stop logging to change the channel parameters!");
    // The field is filled from the stored interval and not from the typed text: "0.2" became 200
    // ms, which is shown again with three decimals.
    EXPECT_EQ(edit("ReadInterval_Edit")->text(), "0.200");
    EXPECT_EQ(child<QComboBox>("ComboBox1")->currentText().toStdString(), rig.node());
    EXPECT_EQ(child<QComboBox>("ComboValueFormat")->currentIndex(), 2);

    // The checks follow without waiting, so the slot must be inactive and the groups unlocked by
    // the time the click returns.
    tool("StopChannel")->click();
    EXPECT_FALSE(locked());
    EXPECT_TRUE(tool("AddChannel")->isEnabled());
    EXPECT_FALSE(tool("StopChannel")->isEnabled());
    EXPECT_TRUE(child<QGroupBox>("GroupChannel")->toolTip().isEmpty());
    EXPECT_FALSE(manager().thread(0).Slot(0).active.load());

    // AddChannel on a stopped channel restarts it in place: slot 0 goes from 200 to 500 ms, and
    // the wizard locks again instead of hiding as it does after adding a new channel.
    type("ReadInterval_Edit", "0.5");
    tool("AddChannel")->click();
    EXPECT_TRUE(wizard().isVisible());  // a restart keeps the wizard open, locked
    EXPECT_TRUE(locked());
    EXPECT_EQ(manager().thread(0).Slot(0).readInterval, 500u);
    EXPECT_TRUE(manager().thread(0).Slot(0).active.load());

    // Removal: No leaves everything, Yes takes the channel out and hides the wizard.
    rig.prompts.yesNo = {false};
    // The answer is queued before the click because the question is asked and answered while the
    // click is being handled.
    tool("DeleteChannel")->click();
    ASSERT_FALSE(rig.prompts.asked.empty());
    EXPECT_EQ(rig.prompts.asked.back(),
              "Are you sure that you want to remove the following channel: Flow ?");
    EXPECT_EQ(rig.prompts.titles.back(), "Warning");
    EXPECT_EQ(form().listModel()->rowCount(), 1);
    EXPECT_TRUE(wizard().isVisible());
    rig.prompts.yesNo = {true};
    tool("DeleteChannel")->click();
    // Removal takes away the table row and the chart window and hides the wizard, but the
    // channel's file stays on disk, so the channel can be opened from it again.
    EXPECT_EQ(form().listModel()->rowCount(), 0);
    EXPECT_EQ(form().chartWindow(0, 0), nullptr);
    EXPECT_FALSE(wizard().isVisible());
    EXPECT_TRUE(fs::exists(rig.home() + "Channels/Flow.chn"));
    // Closing the main window asks for confirmation, and the queued Ok answers it.
    rig.prompts.answers = {ShellPrompts::Answer::Ok};
    form().close();
}

// Positions in the lists past the five types and three functions the program started with.
TEST_F(ChannelWizard, WideValuesTakeAWordOrderAndDiscreteInputsAreRead) {
    startProgram();
    form().SpeedButton2Click();
    auto* ioTypes = child<QComboBox>("IOType_ComboBox");
    auto* order = child<QComboBox>("WordOrder_ComboBox");
    EXPECT_EQ(child<QComboBox>("Function_Edit")->itemText(3), "Read Discrete Inputs (1xxxx)");
    // Position 1 reads one 16-bit register. Position 2 is wider than a register, so the order of
    // its words starts to matter and the list is enabled.
    ioTypes->setCurrentIndex(1);
    EXPECT_FALSE(order->isEnabled());  // one register has no word order
    ioTypes->setCurrentIndex(2);
    EXPECT_TRUE(order->isEnabled());

    // Slave 1's holding registers 0-3 (FB2E D431 F8A4 32EB) as U64, low word first.
    typeChannel("Wide", 1, "0", 6);
    // Low word first, the four registers make 0x32EBF8A4D431FB2E, which is 3669299708241771310.
    // With two decimals that is the 36692997082417713.10 awaited below.
    choose("WordOrder_ComboBox", 1);
    tool("AddChannel")->click();
    EXPECT_TRUE(rig.prompts.shown.empty()) << rig.prompts.shown.front();
    form().SpeedButton2Click();
    EXPECT_EQ(order->currentIndex(), 1);  // kept for the next channel, with the type
    typeChannel("Input", 3, "1", 1);      // discrete input 1 is on
    tool("AddChannel")->click();
    EXPECT_TRUE(rig.prompts.shown.empty()) << rig.prompts.shown.front();
    ASSERT_EQ(form().listModel()->rowCount(), 2);
    ASSERT_TRUE(rig.waitUntil(
        [&] {
            // Both cells must be right in the same pass. At this size a double can hold only
            // multiples of 512, so the exact digits show that the 64-bit value was not rounded on
            // its way to the table. The discrete input is 1, shown with two decimals as 0.01.
            return cell(0, MainListModel::kValueColumn) == "36692997082417713.10" &&
                   cell(1, MainListModel::kValueColumn) == "0.01";
        },
        10'000))
        << cell(0, MainListModel::kValueColumn).toStdString() << " "
        << cell(1, MainListModel::kValueColumn).toStdString();
    const std::string wide = readFile(rig.home() + "Channels/Wide.chn");
    // The file counts I/O types from 1, so list position 6 is stored as 7, while the function
    // below is stored as its position, 3. The line breaks on both sides make the search match a
    // whole line, so a value such as 70 would not pass.
    EXPECT_NE(wide.find("\r\nIOType=7\r\n"), std::string::npos);
    EXPECT_NE(wide.find("\r\nWordOrder=CDAB\r\n"), std::string::npos);
    EXPECT_NE(readFile(rig.home() + "Channels/Input.chn").find("\r\nFunction=3\r\n"),
              std::string::npos);

    // The two windows belong to slots 0 and 1 of the same device. Opening one after the other also
    // checks that the word order list follows the type of the channel shown: enabled for the
    // 64-bit one, disabled for the single-bit one.
    form().chartWindow(0, 0)->findChild<QToolButton*>("ChannelSettingsButton")->click();
    EXPECT_EQ(ioTypes->currentIndex(), 6);
    EXPECT_EQ(order->currentIndex(), 1);
    form().chartWindow(0, 1)->findChild<QToolButton*>("ChannelSettingsButton")->click();
    EXPECT_EQ(child<QComboBox>("Function_Edit")->currentIndex(), 3);
    EXPECT_FALSE(order->isEnabled());
    rig.prompts.answers = {ShellPrompts::Answer::Ok};
    form().close();
}

// A gateway with one channel takes more: "Add New" with its address puts it into the node
// field as a new node would, and the known nodes are offered in the list.
TEST_F(ChannelWizard, ASecondChannelOnAKnownNodeIsAddedAgainOrChosenFromTheList) {
    startProgram();
    form().SpeedButton2Click();
    auto* nodes = child<QComboBox>("ComboBox1");
    // No node is known before the first channel has been added, so the entry counted later comes
    // from that channel.
    EXPECT_EQ(nodes->count(), 0);
    typeChannel("First", 1, "8", 1);
    tool("AddChannel")->click();
    ASSERT_TRUE(rig.prompts.shown.empty()) << rig.prompts.shown.front();

    form().SpeedButton2Click();
    EXPECT_EQ(nodes->currentIndex(), -1);  // a new channel chooses its node afresh
    ASSERT_EQ(nodes->count(), 1);
    EXPECT_EQ(nodes->itemText(0).toStdString(), rig.node());
    // Goes through the "Add New" dialog again with an address that is already known; it has to
    // select the existing entry, not add a twin.
    typeChannel("Second", 1, "9", 1);
    EXPECT_EQ(nodes->currentText().toStdString(), rig.node());
    EXPECT_EQ(nodes->count(), 1);  // the same node, not a second entry
    tool("AddChannel")->click();
    ASSERT_TRUE(rig.prompts.shown.empty()) << rig.prompts.shown.front();

    form().SpeedButton2Click();
    // With addNode off the node is picked from the list, and the dialog is not opened.
    typeChannel("Third", 1, "10", 1, false);
    tool("AddChannel")->click();
    ASSERT_TRUE(rig.prompts.shown.empty()) << rig.prompts.shown.front();
    // The three channels share one node, so they form a single device whose list keeps the order
    // in which they were added.
    ASSERT_EQ(manager().deviceCount(), 1);
    EXPECT_EQ(manager().channelList(0), (std::vector<std::string>{"First", "Second", "Third"}));
    EXPECT_EQ(form().listModel()->rowCount(), 3);
    rig.prompts.answers = {ShellPrompts::Answer::Ok};
    form().close();
}

// Gives each field more than it accepts and compares what is left. A filter works on single
// characters and on length and does not judge the number: "1..5" can still be typed into a scale
// field and is refused at the start.
TEST_F(ChannelWizard, FieldFiltersDropWhatCannotBeTyped) {
    startProgram();
    form().SpeedButton2Click();
    // Pairs of keys and remaining text. In the slave id "2-5 56", the dash and the space are
    // dropped and the field is full after three digits, so the last 6 is lost and 255 remains. The
    // response time takes whole numbers, so "1.5a99" becomes 159.
    struct Case {
        const char* field;
        const char* keys;
        const char* shown;
    } cases[] = {
        {"ChannelName_Edit", "a;b c", "ab c"},
        {"ReadInterval_Edit", "0,5", "0,5"},
        {"ReadInterval_Edit", "0.5", "0.5"},
        {"ReadInterval_Edit", "1x2-3e", "123"},
        {"ReadInterval_Edit", "123456789", "1234567"},
        {"ResponseTime_Edit", "1.5a99", "159"},
        {"TimeOut_Edit", "123456", "1234"},
        {"SlaveID_Edit", "2-5 56", "255"},
        {"Offset_Edit", "65535999", "655359"},
        {"ScaleFactor_Edit", "-1,5e3x;", "-1,5e3"},
        {"ScaleOffset_Edit", "a+0.25 ", "+0.25"},
        {"EditFileInterval", "12,345678", "123456"},
        {"EditFolderInterval", "99999", "9999"},
        {"EditTitleName", "Temperature; inlet", "Temperature; inlet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " <- " + c.keys);
        type(c.field, c.keys);
        EXPECT_EQ(edit(c.field)->text(), c.shown);
    }
    QLineEdit* group = child<QComboBox>("GroupNamesCombo")->lineEdit();
    // The semicolons are dropped from the group name wherever they stand, while the chart title in
    // the table above keeps its own.
    QTest::keyClicks(group, ";Pl;ant");
    EXPECT_EQ(group->text(), "Plant");
    // The lists take no typing.
    for (const char* list :
         {"COMPort_ComboBox", "Function_Edit", "IOType_ComboBox", "ComboValueFormat"})
        EXPECT_FALSE(child<QComboBox>(list)->isEditable()) << list;
}

// Loads a stored channel into the wizard first, so that the empty fields seen afterwards prove a
// reset and not merely an untouched form.
TEST_F(ChannelWizard, PagingStopsAtTheEndsANewChannelStartsEmptyAndClosingHides) {
    // Slave id 1 and offset 6 come before the I/O type position, 4. That last number is the one
    // expected to survive in the type list when a new channel is begun.
    rig.storeChannels({{"Temp", "Plant", 1, 6, 4, 2}});
    startProgram();
    form().chartWindow(0, 0)->findChild<QToolButton*>("ChannelSettingsButton")->click();
    EXPECT_EQ(edit("ChannelName_Edit")->text(), "Temp");
    EXPECT_EQ(edit("SlaveID_Edit")->text(), "1");
    EXPECT_EQ(page(), 0);
    tool("BPrevious")->click();
    EXPECT_EQ(page(), 0);
    // Five steps are more than the four pages allow, so the last ones must leave the page at 3
    // instead of wrapping round to 0.
    for (int next = 1; next <= 5; ++next) tool("BNext")->click();
    EXPECT_EQ(page(), 3);
    EXPECT_EQ(edit("EditTitleName")->text(), "Title of Temp");

    form().SpeedButton2Click();
    EXPECT_EQ(wizard().windowTitle(), "Add New Channel");
    EXPECT_EQ(page(), 0);
    EXPECT_FALSE(locked());
    // findChildren also returns the line edits inside editable combo boxes, so this covers the
    // group name as well as the plain fields.
    for (QLineEdit* e : wizard().findChildren<QLineEdit*>())
        EXPECT_TRUE(e->text().isEmpty()) << e->objectName().toStdString();
    EXPECT_TRUE(child<QRadioButton>("RadioSerial")->isChecked());
    EXPECT_FALSE(child<QComboBox>("ComboBox1")->isEnabled());  // the node controls follow "Serial"
    // These lists go back to no selection, unlike the I/O type, which is carried over from the
    // channel shown before.
    for (const char* list : {"COMPort_ComboBox", "Function_Edit", "ComboValueFormat"})
        EXPECT_EQ(child<QComboBox>(list)->currentIndex(), -1) << list;
    EXPECT_EQ(child<QComboBox>("IOType_ComboBox")->currentIndex(), 4);  // kept
    // The "Chart" page: Temp is listed, unchecked for a channel not started yet.
    auto* list = child<QTreeWidget>("ListViewChannels");
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "Temp");
    EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(child<QFrame>("ShapeChannel")->palette().color(QPalette::Window), QColor(255, 0, 0));
    EXPECT_EQ(child<QFrame>("ShapeGrid")->palette().color(QPalette::Window), QColor(0, 128, 0));
    // Closing and Escape only hide it; what was typed stays for the next showing.
    EXPECT_FALSE(wizard().isModal());
    EXPECT_EQ(wizard().parentWidget(), &form());  // kept above the main window
    type("ChannelName_Edit", "Typed");
    EXPECT_TRUE(wizard().close());
    EXPECT_FALSE(wizard().isVisible());
    // Shown directly and not through SpeedButton2Click, which would begin a new channel and empty
    // the field under test.
    wizard().show();
    EXPECT_EQ(edit("ChannelName_Edit")->text(), "Typed");
    QTest::keyClick(edit("ChannelName_Edit"), Qt::Key_Escape);
    EXPECT_FALSE(wizard().isVisible());
    rig.prompts.answers = {ShellPrompts::Answer::Ok};
    form().close();
}

// Breaks one field at a time in an otherwise complete channel and repairs it before the next, so
// each message can only come from the field in question. After every refusal the table stays empty
// and the wizard is still there to correct.
TEST_F(ChannelWizard, RefusedStartsSayWhyAndFocusTheField) {
    startProgram();
    form().SpeedButton2Click();
    typeChannel("Flow", 1, "8", 1);
    wizard().showPage(0);
    edit("TimeOut_Edit")->clear();
    tool("AddChannel")->click();
    ASSERT_EQ(rig.prompts.shown.size(), 1u);
    EXPECT_EQ(rig.prompts.shown[0], "Warning: Please fill required parameters!");
    EXPECT_EQ(page(), 0);
    EXPECT_EQ(wizard().focusWidget(), edit("TimeOut_Edit"));

    type("TimeOut_Edit", "300");
    // An empty field on the last page: the refusal must name it, and page 3 must be the one in
    // front.
    edit("EditFolderInterval")->clear();
    rig.prompts.shown.clear();
    tool("AddChannel")->click();
    ASSERT_EQ(rig.prompts.shown.size(), 1u);
    EXPECT_NE(rig.prompts.shown[0].find("new folder interval"), std::string::npos);
    EXPECT_EQ(page(), 3);
    EXPECT_EQ(wizard().focusWidget(), edit("EditFolderInterval"));
    type("EditFolderInterval", "24");
    wizard().showPage(1);
    // The nearest values outside the range 1 to 255, one on each side.
    for (const char* id : {"0", "256"}) {
        rig.prompts.shown.clear();
        type("SlaveID_Edit", id);
        tool("AddChannel")->click();
        ASSERT_EQ(rig.prompts.shown.size(), 1u) << id;
        EXPECT_NE(rig.prompts.shown[0].find("The slave id must be from 1 to 255"),
                  std::string::npos);
        EXPECT_EQ(form().listModel()->rowCount(), 0);
        EXPECT_TRUE(wizard().isVisible());
    }
    type("SlaveID_Edit", "1");
    // Six digits fit the offset field, 16 bits the request; a name longer than a file name
    // takes ended the program from the start path.
    const std::pair<const char*, QString> tooMuch[] = {{"Offset_Edit", "70000"},
                                                       {"ChannelName_Edit", QString(250, 'n')}};
    for (const auto& [field, text] : tooMuch) {
        // The valid text is put back at the end of the pass; otherwise the bad offset would still
        // be there when the long name is tried.
        const QString kept = edit(field)->text();
        rig.prompts.shown.clear();
        type(field, text);
        tool("AddChannel")->click();
        ASSERT_EQ(rig.prompts.shown.size(), 1u) << field;
        // One check serves both cases: the offset message is compared whole, while the name
        // message only has to begin with the given text, as find() == 0 says.
        EXPECT_TRUE(rig.prompts.shown[0] == "Warning: The offset must be from 0 to 65535!" ||
                    rig.prompts.shown[0].find("Warning: The channel name is too long: a channel "
                                              "name may be at most 200 characters") == 0)
            << rig.prompts.shown[0];
        EXPECT_EQ(form().listModel()->rowCount(), 0);
        EXPECT_TRUE(wizard().isVisible());
        type(field, kept);
    }
    // Enter walks the fields and, on the last one, starts logging.
    wizard().showPage(0);
    edit("ChannelName_Edit")->setFocus();
    QTest::keyClick(edit("ChannelName_Edit"), Qt::Key_Return);
    // Only requires that the focus has moved on, without fixing which field comes next.
    EXPECT_NE(wizard().focusWidget(), edit("ChannelName_Edit"));
    wizard().showPage(3);
    edit("EditTitleName")->setFocus();
    rig.prompts.shown.clear();
    // On the last field Enter acts like AddChannel: the channel is added without a message and the
    // wizard hides.
    QTest::keyClick(edit("EditTitleName"), Qt::Key_Return);
    EXPECT_TRUE(rig.prompts.shown.empty()) << rig.prompts.shown.front();
    EXPECT_EQ(form().listModel()->rowCount(), 1);
    EXPECT_FALSE(wizard().isVisible());
    rig.prompts.answers = {ShellPrompts::Answer::Ok};
    form().close();
}

// A refused start takes the user to the field its message is about, on its page, whatever
// else is still empty.
TEST_F(ChannelWizard, ARefusedStartFocusesTheFieldItNames) {
    startProgram();
    form().SpeedButton2Click();
    typeChannel("Flow", 1, "8", 1);
    // Each case gives a bad field and, where set, a second field that is emptied too. For example,
    // the interval 0.005 on page 0 must win over the empty file interval on page 3.
    struct Case {
        const char* field;
        const char* text;
        const char* alsoEmpty;  // a field after it, or none
        int page;
    } cases[] = {
        {"ReadInterval_Edit", "0.005", "EditFileInterval", 0},  // "Min interval time ..."
        {"ResponseTime_Edit", "", "Offset_Edit", 0},            // the first empty one
        {"TimeOut_Edit", "0", nullptr, 0},
        {"ChannelName_Edit", "a/b", nullptr, 0},
        {"SlaveID_Edit", "0", "EditFolderInterval", 1},
        {"Offset_Edit", "70000", nullptr, 1},
        {"ScaleOffset_Edit", "1..5", "EditFileInterval", 1},
        {"EditFolderInterval", "", nullptr, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " <- '" + c.text + "'");
        const QString kept = edit(c.field)->text();
        const QString keptOther = c.alsoEmpty ? edit(c.alsoEmpty)->text() : QString();
        // setText places the value without key events, so the check made at the start is tested
        // and not the typing filter.
        edit(c.field)->setText(c.text);
        if (c.alsoEmpty) edit(c.alsoEmpty)->clear();
        // Starts from page 2 with the focus on a button. No case expects that page or that button,
        // so a refusal that moved neither page nor focus cannot pass.
        wizard().showPage(2);
        child("ChannelColorBtn")->setFocus();
        rig.prompts.shown.clear();
        tool("AddChannel")->click();
        EXPECT_EQ(rig.prompts.shown.size(), 1u);
        EXPECT_EQ(page(), c.page);
        EXPECT_EQ(wizard().focusWidget(), edit(c.field));
        // Both fields get their old texts back, since the next case again needs a channel with no
        // other fault.
        edit(c.field)->setText(kept);
        if (c.alsoEmpty) edit(c.alsoEmpty)->setText(keptOther);
    }
    EXPECT_EQ(form().listModel()->rowCount(), 0);
    rig.prompts.answers = {ShellPrompts::Answer::Ok};
    form().close();
}

// Typed with the separator the user's locale does not use, a number means the same and
// starts: the read interval, the scale; the file keeps what was typed.
TEST_F(ChannelWizard, EitherDecimalSeparatorStartsTheChannel) {
    startProgram();
    const char own = manager().charts().decimalSeparator();
    // Picks whichever of comma and point the program does not use itself, so the test exercises
    // the foreign separator under any locale.
    const QString other = own == ',' ? "." : ",";
    form().SpeedButton2Click();
    typeChannel("Flow", 1, "8", 1);
    type("ReadInterval_Edit", "0" + other + "5");
    type("ScaleFactor_Edit", "0" + other + "25");
    tool("AddChannel")->click();
    EXPECT_TRUE(rig.prompts.shown.empty()) << rig.prompts.shown.front();
    ASSERT_EQ(form().listModel()->rowCount(), 1);
    const DeviceStr_& slot = manager().thread(0).Slot(0);
    // Both spellings mean the same number: 0.5 s gives 500 ms, and the factor is 0.25.
    EXPECT_EQ(slot.readInterval, 500u);
    EXPECT_DOUBLE_EQ(slot.scale.factor, 0.25);
    EXPECT_NE(readFile(rig.home() + "Channels/Flow.chn")
                  .find("\r\nReadInterval=0" + other.toStdString() + "5\r\n"),
              std::string::npos);
    form().chartWindow(0, 0)->findChild<QToolButton*>("ChannelSettingsButton")->click();
    // The file keeps the typed separator, but the field is filled from the stored 500 ms, so it
    // shows the program's own separator and three decimals.
    EXPECT_EQ(edit("ReadInterval_Edit")->text(), QString("0") + QChar(own) + "500");
    rig.prompts.answers = {ShellPrompts::Answer::Ok};
    form().close();
}

// Set without a click, as a screen reader or a program does, "TCP/IP" and "Serial" still
// switch the controls of their transport.
TEST_F(ChannelWizard, TransportFollowsTheCheckedStateNotTheClick) {
    startProgram();
    form().SpeedButton2Click();
    QWidget* node[] = {child("ComboBox1"), child("Button5"), child("Button6")};
    QWidget* serial[] = {child("COMPort_ComboBox"), child("ConfigureBtn")};
    // Checks both groups of controls each time, so a switch that enables one transport without
    // disabling the other is noticed.
    const auto shows = [&](bool tcp) {
        for (QWidget* w : node) EXPECT_EQ(w->isEnabled(), tcp) << w->objectName().toStdString();
        for (QWidget* w : serial) EXPECT_EQ(w->isEnabled(), !tcp) << w->objectName().toStdString();
    };
    shows(false);
    // setChecked emits toggled but not clicked, so controls wired to the click would stay as they
    // were.
    child<QRadioButton>("RadioTcp")->setChecked(true);
    shows(true);
    QAccessibleInterface* radio =
        QAccessible::queryAccessibleInterface(child<QRadioButton>("RadioSerial"));
    ASSERT_NE(radio, nullptr);
    ASSERT_NE(radio->actionInterface(), nullptr);
    // The way back goes through the accessibility interface, as assistive software would do it.
    // Checking "Serial" also unchecks "TCP/IP", and the controls must follow.
    radio->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(child<QRadioButton>("RadioSerial")->isChecked());
    shows(false);
    rig.prompts.answers = {ShellPrompts::Answer::Ok};
    form().close();
}

// The lists are named after their labels, with the chosen item as their value.
TEST_F(ChannelWizard, ListsAreNamedAfterTheirLabels) {
    startProgram();
    form().SpeedButton2Click();
    // Positions are chosen first so that these two lists have a current text to report as their
    // value.
    choose("IOType_ComboBox", 4);
    choose("WordOrder_ComboBox", 1);
    const std::pair<const char*, const char*> lists[] = {
        {"IOType_ComboBox", "I/O Type"}, {"WordOrder_ComboBox", "Word Order"},
        {"ComboBox1", "Ethernet Node"},  {"COMPort_ComboBox", "COM Port"},
        {"Function_Edit", "Function"},   {"ComboValueFormat", "Value Format"},
    };
    for (const auto& [name, label] : lists) {
        SCOPED_TRACE(name);
        auto* list = child<QComboBox>(name);
        EXPECT_EQ(list->accessibleName(), label);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(list);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), QAccessible::ComboBox);
        EXPECT_EQ(a->text(QAccessible::Name), label);
        EXPECT_EQ(a->text(QAccessible::Value), list->currentText());
        ASSERT_GE(a->childCount(), 1);  // the popup list, as before
        // Naming the list must not cost it its popup: the first accessible child still has to be
        // the combo box's own view.
        EXPECT_EQ(a->child(0)->object(), list->view());
    }
    // Compares with the text at the fixed position 4, so a list that had lost its selection could
    // not pass by matching an equally empty current text.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(child<QComboBox>("IOType_ComboBox"))
                  ->text(QAccessible::Value),
              child<QComboBox>("IOType_ComboBox")->itemText(4));
    rig.prompts.answers = {ShellPrompts::Answer::Ok};
    form().close();
}

// Covers the scale from typing to display: an empty field means factor 1 and offset 0, shown as
// placeholders, a malformed number is refused, and valid ones are applied to the readings and
// shown again when the channel is reopened.
TEST_F(ChannelWizard, ScaleFieldsAreCheckedAppliedAndShownAgain) {
    startProgram();
    form().SpeedButton2Click();
    typeChannel("Flow", 1, "8", 1);  // holding register 8: U16 42, two decimals
    const QWidget* modbus = child("TabSheetModbus");
    for (const auto& [name, shown] :
         {std::pair{"ScaleFactor_Edit", "1"}, {"ScaleOffset_Edit", "0"}}) {
        EXPECT_TRUE(modbus->isAncestorOf(edit(name))) << name;
        EXPECT_TRUE(edit(name)->text().isEmpty()) << name;
        EXPECT_EQ(edit(name)->placeholderText(), shown) << name;
    }
    // The field lets both points through because each is an allowed character; the number is
    // parsed when the channel is started.
    type("ScaleFactor_Edit", "1..5");
    tool("AddChannel")->click();
    ASSERT_EQ(rig.prompts.shown.size(), 1u);
    EXPECT_EQ(rig.prompts.shown[0], "Error: '1..5' is not a valid floating point value");
    EXPECT_EQ(form().listModel()->rowCount(), 0);

    rig.prompts.shown.clear();
    type("ScaleFactor_Edit", "0.5");
    type("ScaleOffset_Edit", "-1");
    tool("AddChannel")->click();
    EXPECT_TRUE(rig.prompts.shown.empty()) << rig.prompts.shown.front();
    // The scale works on the raw register: 42 * 0.5 - 1 = 20, shown with two decimals as 20.00.
    // Scaling the unscaled display value 0.42 instead would give -0.79.
    ASSERT_TRUE(
        rig.waitUntil([&] { return cell(0, MainListModel::kValueColumn) == "20.00"; }, 10'000))
        << cell(0, MainListModel::kValueColumn).toStdString();

    form().chartWindow(0, 0)->findChild<QToolButton*>("ChannelSettingsButton")->click();
    EXPECT_EQ(edit("ScaleFactor_Edit")->text(), "0.5");
    EXPECT_EQ(edit("ScaleOffset_Edit")->text(), "-1");
    form().SpeedButton2Click();  // a new channel starts unscaled
    EXPECT_TRUE(edit("ScaleFactor_Edit")->text().isEmpty());
    EXPECT_TRUE(edit("ScaleOffset_Edit")->text().isEmpty());
    rig.prompts.answers = {ShellPrompts::Answer::Ok};
    form().close();
}

// Tries a name that is taken, a new one, and one with a separator in it. The message count carries
// through the test: 1 after the first, still 1 after the success and 2 after the last.
TEST_F(ChannelWizard, CreateNewFolderMakesOneAndRefusesAnExistingName) {
    startProgram();
    form().SpeedButton2Click();
    const std::string logs = this->logs();
    fs::create_directories(logs + "/Old");
    inputs = {"Old"};
    // Triggers the action itself, without opening the menu or button that carries it; the name
    // comes from the input queue.
    wizard().findChild<QAction*>("CreateNewFolder")->trigger();
    EXPECT_EQ(inputCaptions.back(), "Create New Folder");
    ASSERT_EQ(rig.prompts.shown.size(), 1u);
    EXPECT_EQ(rig.prompts.shown[0], "Error: Folder name already exists.");

    inputs = {"New"};
    wizard().findChild<QAction*>("CreateNewFolder")->trigger();
    EXPECT_EQ(rig.prompts.shown.size(), 1u);
    EXPECT_TRUE(fs::is_directory(logs + "/New"));
    // The new folder is the log directory from now on.
    typeChannel("Flow", 1, "8", 1);
    tool("AddChannel")->click();
    EXPECT_EQ(manager().thread(0).Slot(0).logDirectory, logs + "/New");

    // The parent folder "Deeper" does not exist, and the wizard answers with an error instead of
    // creating both levels.
    inputs = {"Deeper/Still"};
    form().SpeedButton2Click();
    wizard().findChild<QAction*>("CreateNewFolder")->trigger();
    ASSERT_EQ(rig.prompts.shown.size(), 2u);
    EXPECT_EQ(rig.prompts.shown[1], "Error: Can not create folder.");
    rig.prompts.answers = {ShellPrompts::Answer::Ok};
    form().close();
}

// Marks Flow on Temp's chart page, restarts Temp and follows the mark into the files and the live
// chart. Temp is device 0, slot 0 and Flow is slot 1, as stored, and the rows of the channel list
// have the same order.
TEST_F(ChannelWizard, ChartPageMarksAreAppliedOnRestartAndOpenFromFileFillsTheFields) {
    rig.storeChannels({{"Temp", "Plant", 1, 6, 4, 2}, {"Flow", "Plant", 1, 8, 1, 0}});
    startProgram();
    form().chartWindow(0, 0)->findChild<QToolButton*>("ChannelSettingsButton")->click();
    // Stops Temp alone, which unlocks its chart page. Flow goes on polling, and so it can supply
    // the samples awaited further down.
    tool("StopChannel")->click();
    wizard().showPage(2);
    auto* list = child<QTreeWidget>("ListViewChannels");
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Checked);  // Temp's own window
    EXPECT_TRUE(list->isEnabled());
    // The tick is a pending change: it must outlast the paging below and takes effect when Temp is
    // restarted.
    list->topLevelItem(1)->setCheckState(0, Qt::Checked);
    wizard().showPage(3);
    type("EditTitleName", "Inlet");
    wizard().showPage(0);
    wizard().showPage(2);  // paging keeps what is not started yet
    EXPECT_EQ(list->topLevelItem(1)->checkState(0), Qt::Checked);
    EXPECT_EQ(edit("EditTitleName")->text(), "Inlet");
    colour = QColor(255, 255, 255);
    child<QPushButton>("BackgroundColorBtn")->click();
    tool("AddChannel")->click();
    EXPECT_TRUE(locked());
    EXPECT_FALSE(list->isEnabled());
    // The mark is saved with the channel that is drawn, not with the window: Flow's file names
    // Temp as a chart it belongs to, while the background colour and the title go into Temp's own
    // file.
    EXPECT_NE(readFile(rig.home() + "Channels/Flow.chn").find("Series=Temp;"), std::string::npos);
    const std::string temp = readFile(rig.home() + "Channels/Temp.chn");
    EXPECT_NE(temp.find("BackgroundColor=clWhite"), std::string::npos);
    EXPECT_NE(temp.find("TitleName=Inlet"), std::string::npos);
    // Flow's next samples reach Temp's window.
    ASSERT_TRUE(
        rig.waitUntil([&] { return manager().charts().window(0, 0)->series.size() == 2; }, 10'000));

    // Begins a new channel first, because opening a file is disabled while a running channel is
    // shown.
    form().SpeedButton2Click();
    openPath = QString::fromStdString(rig.home() + "Channels/Flow.chn");
    tool("OpenDeviceFile")->click();
    ASSERT_EQ(openFolders.size(), 1u);
    // Compared as absolute paths through QDir, so a trailing separator in either one makes no
    // difference.
    EXPECT_EQ(QDir(openFolders[0]).absolutePath(),
              QDir(QString::fromStdString(rig.home() + "Channels")).absolutePath());
    EXPECT_EQ(edit("ChannelName_Edit")->text(), "Flow");
    EXPECT_EQ(child<QComboBox>("ComboBox1")->currentText().toStdString(), rig.node());
    // The file also has to switch the transport: a new channel starts on "Serial", where the node
    // list is disabled.
    EXPECT_TRUE(child<QRadioButton>("RadioTcp")->isChecked());
    EXPECT_TRUE(child<QComboBox>("ComboBox1")->isEnabled());
    EXPECT_EQ(edit("Offset_Edit")->text(), "8");
    rig.prompts.answers = {ShellPrompts::Answer::Ok};
    form().close();
}

// Every page for a new and for a running channel: each control gets at least the room it asks
// for and a name for screen readers. With TESSARIN_SCREENSHOTS naming a folder, the pages are saved
// there as pictures.
TEST_F(ChannelWizard, EveryPageGivesEachControlItsRoomAndAName) {
    rig.storeChannels({{"Temp", "Plant", 1, 6, 4, 2}, {"Flow", "Plant", 1, 8, 1, 0}});
    startProgram();
    const QString folder = qEnvironmentVariable("TESSARIN_SCREENSHOTS");
    // mkpath also creates missing parent folders and succeeds if the folder already exists.
    if (!folder.isEmpty()) QDir().mkpath(folder);
    const auto look = [&](const QString& state) {
        // showPage changes the page directly, so the check does not depend on the paging buttons.
        // The state name goes into picture names and messages, for example wizard_new_page1.png
        // for page 0.
        for (int p = 0; p < TAddNewDeviceForm::kPageCount; ++p) {
            wizard().showPage(p);
            QTest::qWait(50);  // the folder model fills in the background
            if (!folder.isEmpty()) {
                EXPECT_TRUE(wizard().grab().save(folder + "/wizard_" + state + "_page" +
                                                 QString::number(p + 1) + ".png"));
            }
            for (QWidget* w : wizard().findChildren<QWidget*>()) {
                // Widgets on the other pages are not visible and wait for their own turn. Qt's
                // inner parts have no name or one beginning with qt_, and the tab widget is left
                // out as the container of the pages.
                if (!w->isVisible() || w->objectName().isEmpty() ||
                    w->objectName().startsWith("qt_") || qobject_cast<QTabWidget*>(w))
                    continue;
                if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                    qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractItemView*>(w) ||
                    qobject_cast<QGroupBox*>(w)) {
                    EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
                }
                // A widget without a minimum size hint reports -1 by -1, which fits into any size,
                // so only those that ask for room can fail here.
                const QSize need = w->minimumSizeHint();
                EXPECT_TRUE(need.width() <= w->width() && need.height() <= w->height())
                    << state.toStdString() << " page " << p + 1 << ": "
                    << w->objectName().toStdString() << " needs " << need.width() << "x"
                    << need.height() << ", has " << w->width() << "x" << w->height();
            }
        }
    };
    // The new channel comes first, with empty fields, then running Temp with filled and locked
    // ones, since the two states may need different room.
    form().SpeedButton2Click();
    look("new");
    form().chartWindow(0, 0)->findChild<QToolButton*>("ChannelSettingsButton")->click();
    look("running");
    rig.prompts.answers = {ShellPrompts::Answer::Ok};
    form().close();
}

}  // namespace
}  // namespace tessarin
