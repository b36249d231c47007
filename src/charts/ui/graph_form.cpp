/*
 * Shows one channel's live data as a chart with a grid under it. The data window comes from
 * outside and is only read: its owner changes it and calls chartDataChanged, which marks the chart
 * for a redraw. As a redraw begins, the ranges move to the last value if that mode is on, and once
 * it is done the grid refreshes. Fit-best and last-value are opposing modes, and switching one on
 * raises the other's button.
 */
#include "charts/ui/graph_form.h"

#include <QHeaderView>

#include "charts/ui/chart_page_state.h"
#include "charts/ui/chart_view.h"
#include "charts/ui/palette_icons.h"
#include "charts/ui/series_grid.h"
#include "charts/ui/series_table_model.h"
#include "charts/zoom_file.h"
#include "ui_graph_form.h"

namespace tessarin {

namespace {

constexpr int kGridHeight = 141;
constexpr int kGridColumnWidth = 110;
constexpr uint32_t kDefaultGrid = 0x605B2D;  // 0x00BBGGRR

}  // namespace

TGraphForm::TGraphForm(const ChartWindow* window, int deviceIndex, int slotIndex,
                       const QString& caption, const QString& leftTitle, QWidget* parent)
    : QWidget(parent),
      deviceIndex_(deviceIndex),
      slotIndex_(slotIndex),
      report_(messageBoxReport()) {
    initChartsResources();
    ui_ = std::make_unique<Ui::TGraphForm>();
    ui_->setupUi(this);
    setWindowTitle(caption);
    resize(700, 400);

    ChartView* c = ui_->Chart1;
    c->setColours(kColourBlack, kColourWhite, kDefaultGrid);
    c->setLeftFormat("0", 1);
    c->setBottomFormat(kBottomAxisFormatStartup);
    c->yAxis->setLabel(leftTitle);
    c->setAutoScale(true);

    gridModel_ = new SeriesTableModel(c, this);
    ui_->ChartGrid1->setModel(gridModel_);
    ui_->ChartGrid1->header()->setDefaultSectionSize(kGridColumnWidth);
    ui_->ChartGrid1->header()->setSectionResizeMode(QHeaderView::Interactive);
    styleGrid(ui_->ChartGrid1, *c);
    ui_->Splitter1->setStretchFactor(0, 1);
    // Starts the chart at 400 - 38 - 141 = 221 pixels; extra height later goes to the chart
    // through the stretch factor.
    ui_->Splitter1->setSizes({400 - 38 - kGridHeight, kGridHeight});

    connect(gridModel_, &QAbstractItemModel::modelReset, this,
            [this] { fitTimeColumns(ui_->ChartGrid1); });
    connect(ui_->ChannelSettingsButton, &QToolButton::clicked, this,
            &TGraphForm::ChannelSettingsClick);
    connect(ui_->WriteSingleRegisterButton, &QToolButton::clicked, this,
            &TGraphForm::WriteSingleRegisterClick);
    connect(ui_->ThreeDButton, &QToolButton::toggled, this, &TGraphForm::ThreeDClick);
    connect(ui_->LoadZoomButton, &QToolButton::clicked, this, &TGraphForm::LoadZoomClick);
    connect(ui_->SaveZoomButton, &QToolButton::clicked, this, &TGraphForm::SaveZoomClick);
    // Every click refits, also one on the button while it is down; a zoom by hand raises it.
    connect(ui_->ZoomFitBestButton, &QToolButton::clicked, this, &TGraphForm::ZoomFitBestClick);
    // Keeps the button in step when the chart itself leaves auto-scaling.
    connect(c, &ChartView::autoScaleEnded, ui_->ZoomFitBestButton,
            [this] { ui_->ZoomFitBestButton->setChecked(false); });
    connect(ui_->ZoomLastValueButton, &QToolButton::toggled, this, &TGraphForm::ZoomLastValueClick);
    connect(ui_->ZoomOutButton, &QToolButton::clicked, this, &TGraphForm::ZoomOutClick);
    connect(ui_->ZoomInButton, &QToolButton::clicked, this, &TGraphForm::ZoomInClick);
    connect(c, &ChartView::redrawn, this, &TGraphForm::Chart1AfterDraw);
    // Set as each redraw begins, the window is drawn by that redraw: no second one.
    connect(c, &QCustomPlot::beforeReplot, this, [this] {
        if (ui_->ZoomLastValueButton->isChecked()) followLastValue();
    });

    // Must follow the creation of gridModel_, which setChartWindow refreshes.
    setChartWindow(window);
    followPaletteInIcons(this);
}

// The chart is a child that ~QWidget destroys after this body, so it is detached first from data
// this form doesn't own.
TGraphForm::~TGraphForm() {
    ui_->Chart1->setChartWindow(nullptr);
}

ChartView* TGraphForm::chart() const {
    return ui_->Chart1;
}

// Null is allowed and leaves the chart without data. The grid is refreshed here at once instead of
// waiting for the next redraw.
void TGraphForm::setChartWindow(const ChartWindow* window) {
    ui_->Chart1->setChartWindow(window);
    gridModel_->refresh();
}

void TGraphForm::setChannel(const GraphChannel& channel) {
    // The form keeps its own copy, so a later change to the caller's channel needs another call.
    // Zoom file, read interval and value format are taken from the copy when next used.
    channel_ = channel;
    ui_->Chart1->setDecimalSeparator(channel.decimalSeparator);
}

void TGraphForm::applyChartSettings(const ChartSettings& settings) {
    ui_->Chart1->applySettings(settings);
    // Comes after applySettings, because the grid takes its style from the chart.
    styleGrid(ui_->ChartGrid1, *ui_->Chart1);
    chartDataChanged();
}

void TGraphForm::chartDataChanged() {
    ui_->Chart1->markDirty();
}

void TGraphForm::ChannelSettingsClick() {
    // The form only passes on which channel it shows; the receiver of the signal does the work.
    emit channelSettingsRequested(deviceIndex_, slotIndex_);
}

void TGraphForm::WriteSingleRegisterClick() {
    emit writeSingleRegisterRequested(deviceIndex_, slotIndex_);
}

void TGraphForm::ThreeDClick(bool down) {
    ui_->Chart1->set3D(down);
}

void TGraphForm::LoadZoomClick() {
    QString error;
    // The zoom is kept in the channel's own file, so setChannel must have been called before this
    // or SaveZoomClick.
    if (!loadViewZoom(*ui_->Chart1, channel_.channelFile, channel_.decimalSeparator, error))
        report_(tr("Error"), error);
}

void TGraphForm::SaveZoomClick() {
    QString error;
    if (!saveViewZoom(*ui_->Chart1, channel_.channelFile, channel_.decimalSeparator, error))
        report_(tr("Error"), error);
}

void TGraphForm::ZoomFitBestClick() {
    // A click on a button that is already down would raise it, so it is pressed again here.
    // Raising the other button calls ZoomLastValueClick(false), which does nothing and so leaves
    // this one down.
    ui_->ZoomFitBestButton->setChecked(true);
    ui_->ZoomLastValueButton->setChecked(false);
    ui_->Chart1->setAutoScale(true);
}

void TGraphForm::ZoomLastValueClick(bool down) {
    // Only the buttons change here; the ranges move when the next redraw begins. Releasing the
    // button just stops the following.
    if (down) ui_->ZoomFitBestButton->setChecked(false);
}

void TGraphForm::ZoomOutClick() {
    ui_->Chart1->percentZoom(80);
}

void TGraphForm::ZoomInClick() {
    ui_->Chart1->percentZoom(120);
}

void TGraphForm::Chart1AfterDraw() {
    gridModel_->refresh();
}

void TGraphForm::followLastValue() {
    ChartView* c = ui_->Chart1;
    const ChartWindow* w = c->chartWindow();
    // Besides guarding the pointers, this keeps size() - 1 below from wrapping round to a huge
    // index on an empty series.
    if (!w || w->series.empty() || w->series[0]->empty()) return;
    // Only the first series steers the window; any others are drawn in whatever ranges it gives.
    // With 300 points in it, the point at index 299 is followed.
    const ChartSeries& own = *w->series[0];
    const size_t last = own.size() - 1;
    const ZoomRanges r = FollowLastValue(own.x(last), own.y(last), channel_.valueFormatIndex,
                                         channel_.readIntervalMs);
    const QCPRange left(r.leftMin, r.leftMax), bottom(r.bottomMin, r.bottomMax);
    // Called while a redraw is beginning, so the ranges are preset for that redraw.
    c->presetRanges(left, bottom);
}

}  // namespace tessarin
