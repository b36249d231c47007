// The program against the independent slave: start-up from stored channel files, live
// values, charts and logs, the groups tree, the message panel and the close questions.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QIcon>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <filesystem>
#include <thread>

#include "app/ui/form_options.h"
#include "app/ui/main_form.h"
#include "app/ui/main_list_model.h"
#include "app/ui/qt_channel_views.h"
#include "app/ui/status_panel.h"
#include "channels/channel_manager.h"
#include "channels/ui/add_new_device_form.h"
#include "charts/ui/graph_form.h"
#include "config/key_value_file.h"
#include "ui/program_rig.h"

namespace tessarin {
namespace {

using namespace test;
using Answer = ShellPrompts::Answer;

// Slave 1's seeded holding registers: 8 is U16 42, 6-7 is F32 123.456; coil 0 is 1.
const std::vector<StoredChannel> kThree = {
    {"Flow", "Plant", 1, 8, 1, 0},
    {"Temp", "Plant", 1, 6, 4, 2},
    {"Valve", "Doors", 0, 0, 1, 0},
};

// Each test starts its own slave and may run several sessions on the same stored files. The
// helpers fetch the form and manager from the current session on every call, so they need a
// started session and follow a restart.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // A slave that cannot start skips the test, with the reason as its message, instead of
        // failing it.
        if (const std::string why = rig.startSlave(); !why.empty()) GTEST_SKIP() << why;
    }
    TMainForm& form() { return *rig.session().mainForm(); }
    ChannelManager& manager() { return *rig.session().manager(); }
    QString cell(int row, int column) {
        return form().listModel()->index(row, column).data().toString();
    }
    // Looks a channel up by name because sorting moves the rows. Gives -1 when the name is not
    // listed.
    int rowOf(const QString& name) {
        for (int r = 0; r < form().listModel()->rowCount(); ++r)
            if (cell(r, 0) == name) return r;
        return -1;
    }
    // Meant to be polled: a row that is not there yet counts as not arrived, not as an error.
    bool valuesArrived(const std::map<QString, QString>& expected) {
        for (const auto& [name, value] : expected) {
            const int r = rowOf(name);
            if (r < 0 || cell(r, MainListModel::kValueColumn) != value) return false;
        }
        return true;
    }
    QTreeWidget* tree() { return form().findChild<QTreeWidget*>("TreeView1"); }
    // Gives 0 while the window or its first series does not exist, so a wait for points can begin
    // before either is there.
    size_t points(int device, int slot) {
        const ChartWindow* w = manager().charts().window(device, slot);
        return w && !w->series.empty() ? w->series.front()->size() : 0;
    }

    ProgramRig rig;
};

TEST_F(MainWindow, StoredChannelsStartWithRowsTreeValuesChartsAndLogs) {
    rig.storeChannels(kThree);
    ASSERT_TRUE(rig.startSession());
    EXPECT_FALSE(rig.session().views()->splashWasShown());  // "ShowSplash" never stored

    ASSERT_EQ(form().listModel()->rowCount(), 3);
    EXPECT_EQ(cell(0, 0), "Flow");
    EXPECT_EQ(cell(0, 1), "Plant");
    EXPECT_EQ(cell(0, 2), "200");
    // The address is expected with every part padded to three digits and the port to five, so a
    // port of 1502 would read 01502. The port is cut from the rig's node text, after the colon.
    EXPECT_EQ(cell(0, 5),
              "127.000.000.001:" +
                  QString("%1").arg(
                      QString::fromStdString(rig.node().substr(rig.node().find(':') + 1)).toInt(),
                      5, 10, QChar('0')));
    EXPECT_EQ(cell(0, 6), "1");
    EXPECT_EQ(cell(0, 7), "3");
    EXPECT_EQ(cell(0, 8), "8");
    EXPECT_EQ(cell(2, 7), "1");

    // Groups > Plant > Flow, Temp and Groups > Doors > Valve, expanded.
    QTreeWidgetItem* root = tree()->topLevelItem(0);
    ASSERT_EQ(root->text(0), "Groups");
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0)->text(0), "Plant");
    ASSERT_EQ(root->child(0)->childCount(), 2);
    EXPECT_EQ(root->child(0)->child(1)->text(0), "Temp");
    EXPECT_EQ(root->child(1)->child(0)->text(0), "Valve");
    EXPECT_TRUE(root->child(1)->isExpanded());

    // Temp is stored with 2 decimals, so the register value 123.456 has to show as 123.46.
    ASSERT_TRUE(rig.waitUntil(
        [&] {
            return valuesArrived({{"Flow", "42"}, {"Temp", "123.46"}, {"Valve", "1"}});
        },
        10'000));
    EXPECT_EQ(form().listModel()->index(0, MainListModel::kValueColumn).data(Qt::ForegroundRole),
              QVariant(QColor(255, 0, 0)));
    // Only the value cell carries a colour of its own; the name cell leaves the role unset and the
    // view uses its default.
    EXPECT_FALSE(form().listModel()->index(0, 0).data(Qt::ForegroundRole).isValid());
    ASSERT_TRUE(rig.waitUntil([&] { return points(0, 0) >= 3 && points(0, 1) >= 3; }, 10'000));
    ASSERT_NE(form().chartWindow(0, 2), nullptr);

    // The exit with OK: what the chart shows a moment before is on disk afterwards.
    rig.prompts.answers = {Answer::Ok};
    // Brings the chart up to date with what was delivered so far, so the last point read next is
    // the newest one shown.
    form().drainDeliveries();
    const ChartSeries* flow = manager().charts().window(0, 0)->series.front().get();
    // Copied out before the close, because the series belongs to a session that is about to end.
    const double lastShown = flow->x(flow->size() - 1);
    EXPECT_TRUE(form().close());
    EXPECT_EQ(rig.prompts.asked, std::vector<std::string>{"Are you sure to exit?"});
    EXPECT_EQ(rig.prompts.titles, std::vector<std::string>{"Tessarin"});
    // The log is read only after the session has ended, when its final records have to be on disk.
    rig.endSession();
    const std::string log = rig.dataLogs("Flow");
    char stamp[32];
    // Ten decimals of a day. A day number of five digits fills the 16 characters exactly, as in
    // 46377.5000000000; the zero padding matters only for shorter ones.
    std::snprintf(stamp, sizeof stamp, "%016.10f", lastShown);
    EXPECT_NE(log.find(stamp), std::string::npos) << stamp << " not in\n" << log;
}

TEST_F(MainWindow, WithoutStoredDevicesOnlyTheRootIsShownAndNothingPolls) {
    ASSERT_TRUE(rig.startSession());
    // Loading has to count as finished even with no device to load.
    EXPECT_TRUE(manager().IsLoaded());
    EXPECT_EQ(manager().deviceCount(), 0);
    EXPECT_EQ(form().listModel()->rowCount(), 0);
    ASSERT_EQ(tree()->topLevelItemCount(), 1);
    EXPECT_EQ(tree()->topLevelItem(0)->text(0), "Groups");
    EXPECT_EQ(tree()->topLevelItem(0)->childCount(), 0);
    EXPECT_FALSE(rig.session().views()->splashWasShown());
    EXPECT_EQ(form().frontChartWindow()->objectName(), "TitleChart");
}

TEST_F(MainWindow, SplashIsShownOnlyWithTheOptionAndLoadingRunsEitherWay) {
    rig.storeChannels({kThree[0]});
    // The option is tried on and then off with the same stored channel, so only the splash may
    // differ between the two starts.
    for (bool splash : {true, false}) {
        SCOPED_TRACE(splash);
        rig.storeOption("ShowSplash", splash);
        ASSERT_TRUE(rig.startSession());
        EXPECT_EQ(rig.session().views()->splashWasShown(), splash);
        EXPECT_EQ(rig.session().views()->splash(), nullptr);  // closed at the end of loading
        EXPECT_TRUE(manager().IsLoaded());
        EXPECT_EQ(form().listModel()->rowCount(), 1);
        // Two answers are queued, for whichever question the close asks; the close itself is not
        // what is tested here.
        rig.prompts.answers = {Answer::Yes, Answer::Ok};
        form().close();
        rig.endSession();
    }
}

TEST_F(MainWindow, TreeSelectionBringsTheChannelsWindowToFrontAndNamesTheNode) {
    rig.storeChannels(kThree);
    ASSERT_TRUE(rig.startSession());
    auto* pages = form().findChild<QTabWidget*>("PageMain");
    form().SpeedButton1Click();
    EXPECT_EQ(pages->currentWidget()->objectName(), "TabSheetPageChannels");

    // Plant's second child is Temp, held by device 0 in slot 1, which is the chart window expected
    // in front.
    QTreeWidgetItem* temp = tree()->topLevelItem(0)->child(0)->child(1);
    tree()->setCurrentItem(temp);
    EXPECT_EQ(pages->currentWidget()->objectName(), "TabMain");
    EXPECT_EQ(form().frontChartWindow(), form().chartWindow(0, 1));
    EXPECT_EQ(form().statusPanel(0)->text(), "Temp");

    form().SpeedButton4Click();
    EXPECT_EQ(pages->currentWidget()->objectName(), "TabGraph");
    // A group has no chart of its own: choosing it switches the page and names the group, but
    // Temp's window stays in front.
    tree()->setCurrentItem(tree()->topLevelItem(0)->child(1));  // the group "Doors"
    EXPECT_EQ(pages->currentWidget()->objectName(), "TabMain");
    EXPECT_EQ(form().frontChartWindow(), form().chartWindow(0, 1));
    EXPECT_EQ(form().statusPanel(0)->text(), "Doors");
}

// The window drains when a polling thread delivers, and only then: with nothing delivered
// no drain waits to run, and a delivery from another thread reaches the panel by itself.
TEST_F(MainWindow, DeliveriesWakeTheDrainWhichRunsOnlyWhileTheyWait) {
    ASSERT_TRUE(rig.startSession());
    StatusPanel* panel = form().statusPanel(1);
    // The second round shows that a delivery wakes the drain again after an earlier drain has
    // finished.
    for (const char* text : {"Flow : TIMEOUT ERROR", "Temp : TIMEOUT ERROR"}) {
        SCOPED_TRACE(text);
        // A condition that is never true turns waitUntil into a fixed pause during which events
        // still run.
        rig.waitUntil([] { return false; }, 200);  // events run, nothing comes
        EXPECT_FALSE(form().drainPending());
        // The thread is joined before the wait, so the delivery is complete by then. The test
        // never drains by itself; the text can only appear if the delivery woke the window.
        std::thread([&] { manager().deliveries().setMessage(text); }).join();
        ASSERT_TRUE(rig.waitUntil([&] { return panel->text() == text; }, 10'000));
        EXPECT_TRUE(rig.waitUntil([&] { return !form().drainPending(); }, 10'000));
    }
    rig.prompts.answers = {Answer::Ok};
    form().close();
}

TEST_F(MainWindow, MessagePanelShowsFailuresInRedAndTimer1ClearsItEveryThirdTick) {
    // Past the end of slave 1's holding registers: every reply is an exception.
    rig.storeChannels({{"Beyond", "Plant", 1, 50, 1, 0}});
    ASSERT_TRUE(rig.startSession());
    StatusPanel* panel = form().statusPanel(1);
    EXPECT_EQ(panel->textColor(), QColor(255, 0, 0));
    // Waits for a failure that the polling thread has counted, so the panel text awaited next has
    // a cause.
    ASSERT_TRUE(rig.waitUntil([&] { return manager().thread(0).GetErrorBalance() > 0; }, 10'000));
    // The program's own Timer1 may just have cleared it; the next failure shows again.
    ASSERT_TRUE(rig.waitUntil([&] { return !panel->text().isEmpty(); }, 5'000));
    EXPECT_TRUE(panel->text().startsWith("Beyond : ")) << panel->text().toStdString();

    // Timer1 also runs by itself, so the count may already be above zero. From 0, two ticks keep
    // the text and the third clears it; from 2, the loop is skipped and the very next tick clears
    // it. No events run in between, so the program's own timer cannot add a tick.
    const int before = form().messageClearCount();
    // The next clearing comes on the tick that takes the count above 2.
    for (int tick = before + 1; tick <= 2; ++tick) {
        form().Timer1Timer();
        EXPECT_FALSE(panel->text().isEmpty()) << "tick " << tick;
    }
    form().Timer1Timer();
    EXPECT_TRUE(panel->text().isEmpty());
    // Clearing starts the count again, and the stored message is emptied along with the panel, so
    // the old text has nowhere to come back from.
    EXPECT_EQ(form().messageClearCount(), 0);
    EXPECT_EQ(manager().messagePanel().get(), "");
    rig.prompts.answers = {Answer::Ok};
    form().close();
}

TEST_F(MainWindow, CloseQuestionsAndWhatEachAnswerLeavesOnDisk) {
    rig.storeChannels({kThree[0], kThree[1]});
    const std::string conf = rig.home() + "conf.ini";
    const std::string flowFile = rig.home() + "Channels/Flow.chn";
    // A "Series" entry that the answer No must clear.
    {
        KeyValueFile f;
        ASSERT_TRUE(f.load(flowFile));
        f.set("Series", "Temp;");
        ASSERT_TRUE(f.save(flowFile));
    }
    // Both files are kept as text, so the answers that must change nothing can be held to
    // identical content.
    const std::string confBefore = readFile(conf);
    const std::string flowBefore = readFile(flowFile);

    // The stored option decides which question is asked, and the answer decides whether the window
    // closes and whether the list of devices is cleared. The case with No has to stay last: it
    // removes the devices that the other cases need at their start.
    const struct {
        bool askToSave;
        Answer answer;
        const char* question;
        bool closes;
        bool cleared;
    } cases[] = {
        {false, Answer::Cancel, "Are you sure to exit?", false, false},
        {false, Answer::Ok, "Are you sure to exit?", true, false},
        {true, Answer::Cancel, "Load all data on startup?", false, false},
        {true, Answer::Yes, "Load all data on startup?", true, false},
        {true, Answer::No, "Load all data on startup?", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question + std::string(" answered ") + std::to_string(int(c.answer)));
        rig.storeOption("AutoSaveSettings", c.askToSave);
        // The prompts outlive a session, so records of the previous case are dropped before this
        // one is compared.
        rig.prompts.asked.clear();
        rig.prompts.destroys.clear();
        ASSERT_TRUE(rig.startSession());
        // A first point proves that polling runs before the close is tried; without it the check
        // after Cancel could not tell polling that went on from polling that never began.
        ASSERT_TRUE(rig.waitUntil([&] { return points(0, 0) >= 1; }, 10'000));
        rig.prompts.answers = {c.answer};
        EXPECT_EQ(form().close(), c.closes);
        EXPECT_EQ(rig.prompts.asked, std::vector<std::string>{c.question});
        // No forgets what the next start loads: Enter must not answer it.
        if (c.askToSave) {
            EXPECT_EQ(rig.prompts.destroys, std::vector<Destroys>{Destroys::kNo});
        }
        if (!c.closes) {
            // Still polling: new points keep arriving.
            const size_t seen = points(0, 0);
            EXPECT_TRUE(rig.waitUntil([&] { return points(0, 0) > seen; }, 5'000));
            EXPECT_TRUE(form().isVisible());
            EXPECT_EQ(readFile(conf).find("DEVICES="), confBefore.find("DEVICES="));
            // The window is still open after Cancel, so it is closed with the answer that keeps
            // the stored devices.
            rig.prompts.answers = {c.askToSave ? Answer::Yes : Answer::Ok};
            EXPECT_TRUE(form().close());
        }
        // The files are compared only after the session has ended, so that anything written during
        // shutdown is included.
        rig.endSession();
        const KeyValueFile after = [&] {
            KeyValueFile f;
            f.load(conf);
            return f;
        }();
        // Only No removes the DEVICES entry and the channel's Series entry. After the other
        // answers both files must match their earlier content byte for byte.
        EXPECT_EQ(after.contains("DEVICES"), !c.cleared);
        const std::string flowAfter = readFile(flowFile);
        EXPECT_EQ(flowAfter.find("Series=") != std::string::npos, !c.cleared);
        if (!c.cleared) {
            EXPECT_EQ(readFile(conf), confBefore);
            EXPECT_EQ(flowAfter, flowBefore);
        }
    }
    // After No the next start loads nothing.
    ASSERT_TRUE(rig.startSession());
    EXPECT_EQ(form().listModel()->rowCount(), 0);
}

// Which channels run, and how their requests fare, counted since each start: slave 1 answers
// Flow; slave 9 is not there.
TEST_F(MainWindow, TheChannelsPageShowsEachChannelsStateAndReplyCounts) {
    // The 9 at the end of the second entry is the slave number; Flow leaves it out and is polled
    // at slave 1, as the stored default.
    rig.storeChannels({{"Flow", "Plant", 1, 8, 1, 0}, {"Gone", "Plant", 1, 0, 1, 0, 9}});
    ASSERT_TRUE(rig.startSession());
    form().SpeedButton1Click();
    MainListModel* model = form().listModel();
    const char* headings[] = {"Value", "State", "Good", "Time-outs", "Errors", "Last Reply (ms)"};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(
            model->headerData(MainListModel::kValueColumn + c, Qt::Horizontal, Qt::DisplayRole),
            headings[c]);
    // Columns are counted from State: +1 Good, +2 Time-outs, +3 Errors, +4 Last Reply.
    const int state = MainListModel::kStateColumn;
    // Waits for both outcomes, two good replies and one time-out, so the texts checked below have
    // settled for either channel.
    ASSERT_TRUE(rig.waitUntil(
        [&] {
            form().drainDeliveries();
            return cell(rowOf("Flow"), state + 1).toInt() >= 2 &&
                   cell(rowOf("Gone"), state + 2).toInt() >= 1;
        },
        10'000));
    const int flow = rowOf("Flow"), gone = rowOf("Gone");
    EXPECT_EQ(cell(flow, state), "running");
    EXPECT_EQ(cell(flow, state + 3), "0");
    bool isNumber = false;
    cell(flow, state + 4).toInt(&isNumber);
    EXPECT_TRUE(isNumber) << cell(flow, state + 4).toStdString();
    EXPECT_EQ(cell(gone, state), "failing");
    EXPECT_EQ(cell(gone, state + 1), "0");
    // No reply has ever come, so the time is left empty; a 0 would read as a very fast reply.
    EXPECT_EQ(cell(gone, state + 4), "");
    const QIcon running = model->index(flow, state).data(Qt::DecorationRole).value<QIcon>();
    const QIcon failing = model->index(gone, state).data(Qt::DecorationRole).value<QIcon>();
    ASSERT_FALSE(running.isNull());
    // Icons cannot be compared directly, so both are rendered at 16 pixels and the images
    // compared.
    EXPECT_NE(running.pixmap(16).toImage(), failing.pixmap(16).toImage());

    // Every heading in full, "Response Time" too: the list scrolls sideways instead.
    auto* header = form().findChild<QTableView*>("ListViewMain")->horizontalHeader();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form()));
    rig.waitUntil([] { return false; }, 500);  // the fit waits for rows to settle
    // The style's header margin applies on both sides of the text, so a column needs the text
    // width plus twice that margin.
    const int margins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int c = 0; c < MainListModel::kColumns; ++c) {
        const QString heading = model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        EXPECT_GE(header->sectionSize(c),
                  header->fontMetrics().horizontalAdvance(heading) + margins)
            << heading.toStdString();
    }

    // Sorted like the others: the first click on "Good" puts the larger text first.
    emit header->sectionClicked(state + 1);
    EXPECT_EQ(cell(0, 0), "Flow");
    emit header->sectionClicked(state + 1);
    EXPECT_EQ(cell(0, 0), "Gone");
    EXPECT_EQ(cell(1, 0), "Flow");
    EXPECT_EQ(cell(0, 1), "Plant");  // the original columns keep their places

    // "Stop Logging" in the channel's settings: the counts stay, the state says it.
    form().chartWindow(0, 0)->findChild<QToolButton*>("ChannelSettingsButton")->click();
    rig.session().wizard()->findChild<QToolButton*>("StopChannel")->click();
    // Takes in replies that were delivered before the stop, so the count read next is the final
    // one.
    form().drainDeliveries();
    const QString good = cell(rowOf("Flow"), state + 1);
    // At 200 ms per read, 700 ms leaves room for three more visits; a channel still running would
    // raise its count.
    rig.waitUntil([] { return false; }, 700);  // three read intervals
    form().drainDeliveries();
    EXPECT_EQ(cell(rowOf("Flow"), state), "stopped");
    EXPECT_EQ(cell(rowOf("Flow"), state + 1).toInt(), good.toInt());
    rig.prompts.answers = {Answer::Ok};
    form().close();
}

TEST_F(MainWindow, ABurstOfDeliveriesRepaintsTheChannelListOnce) {
    // Slave 9 never answers, so only the test's own values reach these rows.
    const std::vector<StoredChannel> silent = {{"A", "Plant", 1, 0, 1, 0, 9},
                                               {"B", "Plant", 1, 1, 1, 0, 9},
                                               {"C", "Plant", 1, 2, 1, 0, 9}};
    rig.storeChannels(silent);
    ASSERT_TRUE(rig.startSession());
    form().SpeedButton1Click();
    QWidget* viewport = form().findChild<QTableView*>("ListViewMain")->viewport();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form()));
    // Lets the repaints of start-up and of the page change finish before counting begins,
    // otherwise they would be added to the burst's own.
    rig.waitUntil([] { return false; }, 200);
    form().drainDeliveries();
    QCoreApplication::processEvents();

    // Counts paint events of the list's viewport and returns false, so each event still goes on to
    // be painted.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } counter;
    viewport->installEventFilter(&counter);
    // What the polling threads would queue between two drains, and more.
    for (int i = 0; i < 600; ++i)
        manager().deliveries().setChannelValue(silent[size_t(i % 3)].name, std::to_string(i));
    form().drainDeliveries();
    QCoreApplication::processEvents();
    // The second round would bring out a repaint that was queued while the first was handled.
    QCoreApplication::processEvents();
    viewport->removeEventFilter(&counter);
    EXPECT_EQ(counter.paints, 1);
    EXPECT_EQ(cell(rowOf("A"), MainListModel::kValueColumn), "597");
    EXPECT_EQ(cell(rowOf("C"), MainListModel::kValueColumn), "599");
    rig.prompts.answers = {Answer::Ok};
    form().close();
}

TEST_F(MainWindow, RecordsThatCannotBeWrittenAreNamedAtTheExit) {
    rig.storeChannels({kThree[0]});
    ASSERT_TRUE(rig.startSession());
    ASSERT_TRUE(rig.waitUntil([&] { return points(0, 0) >= 2; }, 10'000));
    // The channel's log folder becomes a file: nothing can be written there any more.
    const std::filesystem::path folder = rig.logs() + "/Flow_1";
    std::filesystem::remove_all(folder);
    writeFile(folder, "not a folder");
    // Waits for three points taken after the folder was replaced, so there are certainly records
    // that could not be written.
    const size_t seen = points(0, 0);
    ASSERT_TRUE(rig.waitUntil([&] { return points(0, 0) >= seen + 3; }, 10'000));
    rig.prompts.answers = {Answer::Ok};
    EXPECT_TRUE(form().close());
    // One message is expected for the whole exit, not one for each lost record, and it has to name
    // the channel. The close still succeeds.
    ASSERT_EQ(rig.prompts.shown.size(), 1u);
    EXPECT_NE(rig.prompts.shown[0].find("Error: "), std::string::npos);
    EXPECT_NE(rig.prompts.shown[0].find("could not be written: Flow ("), std::string::npos)
        << rig.prompts.shown[0];
}

TEST_F(MainWindow, AskToSaveTakesEffectAtTheVeryNextExit) {
    ASSERT_TRUE(rig.startSession());
    TFormOptions& options = *rig.session().options();
    form().Options1Click();
    options.findChild<QCheckBox*>("ckExitWarning")->setChecked(true);
    options.findChild<QPushButton*>("Button1")->click();
    // Answers are used in order: Cancel keeps the window open, then Yes closes it. No session is
    // restarted in between, so the changed option has to work in the running program.
    rig.prompts.answers = {Answer::Cancel, Answer::Yes};
    EXPECT_FALSE(form().close());
    EXPECT_TRUE(form().close());
    EXPECT_EQ(rig.prompts.asked,
              (std::vector<std::string>{"Load all data on startup?", "Load all data on startup?"}));
}

// A device pause cuts a visit's reply wait short, so neither waits for the 9,999 ms.
TEST_F(MainWindow, RemovingAndClosingNeverWaitOnASlaveThatDoesNotAnswer) {
    // Slave 9 never answers and the channel waits 9,999 ms for each reply.
    rig.storeChannels({{"Silent", "Plant", 1, 0, 1, 0, 9, "9999"}, kThree[0]});
    // Both channels belong to device 0 and share its polling thread, so a long wait for the silent
    // one could hold up work on the other.
    ASSERT_TRUE(rig.startSession());
    ASSERT_TRUE(manager().thread(0).IsPortOpen());
    // A visit of the silent channel is under way by now.
    rig.waitUntil([] { return false; }, 500);
    QElapsedTimer took;
    took.start();
    // Removes Flow, in slot 1, while the thread is busy with the silent channel in slot 0. Waiting
    // out that visit would take up to 9,999 ms; the limit of 1,000 ms tells the two apart.
    manager().RemoveChannel(0, 1);
    EXPECT_LT(took.elapsed(), 1000) << "removal waited on the silent slave";
    rig.prompts.answers = {Answer::Ok};
    // Timed afresh, so the close gets the full limit for itself. The silent channel is still there
    // and may be in the middle of another visit.
    took.restart();
    EXPECT_TRUE(form().close());
    EXPECT_LT(took.elapsed(), 1000) << "the close waited on the silent slave";
}

}  // namespace
}  // namespace tessarin
