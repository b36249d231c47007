// The time axis of the chart windows as the program makes them: a channel started from the
// wizard and channels whose stored data is loaded at start-up show the date under the time.
#include <gtest/gtest.h>

#include <QDate>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "acquisition/node_address.h"
#include "app/ui/main_form.h"
#include "channels/channel_file.h"
#include "channels/channel_manager.h"
#include "channels/ui/add_new_device_form.h"
#include "charts/chart_settings.h"
#include "charts/ui/chart_view.h"
#include "charts/ui/graph_form.h"
#include "ui/program_rig.h"

namespace tessarin {
namespace {

using namespace test;

// Slave 1: holding register 8 and input register 6.
const StoredChannel kFlow = {"Flow", "Plant", 1, 8, 1, 0};
const StoredChannel kTemp = {"Temp", "Plant", 2, 6, 1, 0};

// The calendar day of a date-time (days since 30 December 1899), as the labels write it.
QString dayOf(double dateTime) {
    return QDate(1899, 12, 30).addDays(qint64(std::floor(dateTime))).toString("dd.MM.yyyy");
}

// Every label of the bottom axis is drawn in two lines: the time to the millisecond, then the
// day of that tick.
void expectDateUnderTime(ChartView& chart) {
    chart.refresh();
    EXPECT_EQ(chart.bottomFormat(), kBottomAxisFormatFull);
    const QVector<double> ticks = chart.xAxis->tickVector();
    const QVector<QString> labels = chart.xAxis->tickVectorLabels();
    ASSERT_GE(labels.size(), 2);
    for (int i = 0; i < labels.size(); ++i) {
        const QStringList lines = labels[i].split('\n');
        ASSERT_EQ(lines.size(), 2) << labels[i].toStdString();
        EXPECT_EQ(lines[0].count(':'), 3) << labels[i].toStdString();  // hh:mm:ss:zzz
        EXPECT_EQ(lines[1], dayOf(ticks[i])) << labels[i].toStdString();
    }
}

class ChartTimeAxis : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = rig.startSlave(); !why.empty()) GTEST_SKIP() << why;
    }
    TMainForm& form() { return *rig.session().mainForm(); }
    ChannelManager& manager() { return *rig.session().manager(); }
    size_t points(int device, int slot) {
        const ChartWindow* w = manager().charts().window(device, slot);
        return w && !w->series.empty() ? w->series.front()->size() : 0;
    }
    // A data log of a previous run in the channel's first folder: a record a second from t0.
    void storeDataLog(const std::string& name, double t0, int records) {
        std::string text = name + "\r\nTitle of " + name + "\r\n0\r\n";
        for (int i = 0; i < records; ++i) {
            char line[64];
            std::snprintf(line, sizeof line, "%d;%016.10f;%d\r\n", i + 1, t0 + i / 86400.0, i);
            text += line;
        }
        const std::string folder = rig.logs() + "/" + name + "_1";
        std::filesystem::create_directories(folder);
        writeFile(folder + "/" + name + "_1.txt", text);
    }

    ProgramRig rig;
};

TEST_F(ChartTimeAxis, ChannelStartedFromTheWizardShowsTheDate) {
    ASSERT_TRUE(rig.startSession());
    // The user opens a channel file in the wizard and starts it.
    TempDir elsewhere;
    const std::string folder = elsewhere.str() + "/";
    const WizardFields fields = rig.wizardFields(kFlow);
    ASSERT_TRUE(SaveChannelFile(folder, fields, deviceKeyFromNodeText(fields.node)));
    TAddNewDeviceForm& wizard = *rig.session().wizard();
    WizardDialogs dialogs;
    dialogs.openChannelFile = [&](const QString&) {
        return QString::fromStdString(channelFilePath(folder, kFlow.name));
    };
    wizard.setDialogs(dialogs);
    form().findChild<QToolButton*>("SpeedButton2")->click();
    ASSERT_TRUE(wizard.isVisible());
    wizard.findChild<QToolButton*>("OpenDeviceFile")->click();
    wizard.findChild<QToolButton*>("AddChannel")->click();
    ASSERT_TRUE(rig.prompts.shown.empty()) << rig.prompts.shown.front();
    EXPECT_FALSE(wizard.isVisible());

    TGraphForm* window = form().chartWindow(0, 0);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(rig.waitUntil([&] { return points(0, 0) >= 2; }, 10'000));
    expectDateUnderTime(*window->chart());
    const ChartSeries& own = *manager().charts().window(0, 0)->series.front();
    EXPECT_TRUE(window->chart()->xAxis->tickVectorLabels().join(' ').contains(dayOf(own.x(0))));
}

// At start-up a window keeps the short time until stored data is loaded into it; then the
// window in front and the ones stacked behind it show the date.
TEST_F(ChartTimeAxis, WindowsFilledWithStoredDataShowTheDate) {
    rig.storeChannels({kFlow, kTemp});
    const double t0 = 45720.5;  // 4 March 2025, noon
    storeDataLog(kFlow.name, t0, 30);
    storeDataLog(kTemp.name, t0 + 1, 30);
    ASSERT_TRUE(rig.startSession());
    ASSERT_GE(points(0, 0), 30u);
    ASSERT_GE(points(0, 1), 30u);
    TGraphForm* flow = form().chartWindow(0, 0);
    TGraphForm* temp = form().chartWindow(0, 1);
    ASSERT_NE(flow, nullptr);
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(temp->chart()->bottomFormat(), kBottomAxisFormatFull);  // behind, not drawn yet
    expectDateUnderTime(*flow->chart());
    form().chartWindowShown(0, 1);
    EXPECT_TRUE(temp->isVisible());
    expectDateUnderTime(*temp->chart());
}

// A channel without stored data keeps the short time it was made with at start-up.
TEST_F(ChartTimeAxis, WindowWithoutStoredDataKeepsTheShortTime) {
    rig.storeChannels({kFlow});
    std::filesystem::remove_all(rig.logs() + "/Flow_1/Flow_1.txt");
    ASSERT_TRUE(rig.startSession());
    TGraphForm* flow = form().chartWindow(0, 0);
    ASSERT_NE(flow, nullptr);
    flow->chart()->refresh();
    EXPECT_EQ(flow->chart()->bottomFormat(), kBottomAxisFormatStartup);
    for (const QString& label : flow->chart()->xAxis->tickVectorLabels())
        EXPECT_FALSE(label.contains('\n')) << label.toStdString();
}

}  // namespace
}  // namespace tessarin
