/*
 * Drives the chart management form through its widgets and checks what that does to the page's
 * series, the chart and the INI file. The fixture imports two small series into a page on a
 * temporary folder, then has the page's form fill its list from them. Colour picks come from a
 * preset answer instead of a dialog, and error texts from page and form gather in one list. A test
 * therefore sets the answer, clicks a button and inspects the results.
 */
#include "charts/ui/manage_chart_form.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>

#include "charts/ui/chart_view.h"
#include "charts/ui/charts_page.h"
#include "support/support.h"

namespace tessarin {
namespace {

class ManageChartTest : public ::testing::Test {
protected:
    void SetUp() override {
        conf = dir.str() + "/conf.ini";
        test::writeFile(conf, "DEVICES=\r\n");
        page = std::make_unique<ChartsPage>(conf, dir.str() + "/Log/", '.');
        page->setErrorReport([this](const QString&, const QString& t) { errors << t; });
        for (const char* name : {"A", "B"}) {
            const std::string file = dir.str() + "/" + name + "_1.txt";
            test::writeFile(file,
                            std::string(name) + "\r\nT\r\n1\r\n1;46000;1\r\n2;46000.001;2\r\n");
            page->importFile(QString::fromStdString(file));
        }
        // The form's list is filled from the page further down, so both imports have to be
        // finished first.
        page->waitForImports();
        page->chart()->refresh();
        form = page->manageChartForm();
        form->setErrorReport([this](const QString&, const QString& t) { errors << t; });
        // The answer is read at each call, so a test can change it between clicks; an empty one
        // means cancelled.
        form->setColourChooser([this](const QColor&) { return answer; });
        form->fillFromPage();
        list = form->findChild<QListWidget*>("ChartListBox1");
        ASSERT_NE(list, nullptr);
    }
    QPushButton* button(const char* name) { return form->findChild<QPushButton*>(name); }

    test::TempDir dir;
    std::string conf;
    std::unique_ptr<ChartsPage> page;
    TManageChartForm* form = nullptr;
    QListWidget* list = nullptr;
    std::optional<QColor> answer;
    QStringList errors;
};

TEST_F(ManageChartTest, ListShowsHidesAndRemovesSeries) {
    EXPECT_EQ(form->windowTitle(), "Manage Chart");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(1)->text(), "B");
    EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);
    list->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(page->chart()->seriesVisible(page->data().series[1].get()));
    list->setCurrentRow(0);
    button("RemoveButton")->click();
    // Row 0 was "A", so "B" moves from index 1 to index 0.
    ASSERT_EQ(page->data().series.size(), 1u);
    EXPECT_EQ(page->data().series[0]->title(), "B");
    EXPECT_EQ(list->count(), 1);
    if (qEnvironmentVariableIsSet("TESSARIN_UI_SHOTS")) {
        form->show();
        form->grab().save("/tmp/charts-manage.png");
    }
}

TEST_F(ManageChartTest, ColoursApplyAndSaveEvenWhenCancelled) {
    answer = std::nullopt;  // cancelled
    button("GridColorButton")->click();
    std::string text = test::readFile(conf);
    EXPECT_NE(
        text.find(
            "DEVICES=\r\nBackgroundColor=clBlack\r\nAxisColor=clWhite\r\nGridColor=$00004000\r\n"),
        std::string::npos)
        << text;
    answer = QColor(Qt::white);
    button("BackgroundColorButton")->click();
    EXPECT_EQ(page->chart()->backgroundColour(), 0xFFFFFFu);
    // A white background turns the axis labels and the selection outline black.
    EXPECT_EQ(page->chart()->xAxis->tickLabelColor(), QColor(Qt::black));
    EXPECT_EQ(page->chart()->selectionRect()->pen().color(), QColor(Qt::black));
    EXPECT_NE(test::readFile(conf).find("BackgroundColor=clWhite"), std::string::npos);
    EXPECT_TRUE(errors.isEmpty());
    // With the file gone, the next colour click cannot save and reports one error naming it.
    std::filesystem::remove(conf);
    button("AxisColorButton")->click();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("conf.ini"));
}

}  // namespace
}  // namespace tessarin
