/*
 * Builds a row of buttons that pass clicks on to one chart and follow that chart's state. A click
 * calls the chart, the chart emits viewChanged, and showState sets the buttons from what the chart
 * then reports, so changes made elsewhere show up as well. Without a chart the buttons do nothing.
 * The series menu is not kept up to date this way but filled anew each time it opens.
 */
#include "charts/ui/chart_tool_bar.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

#include "charts/ui/chart_view.h"
#include "charts/ui/series_plottable.h"

namespace tessarin {

ChartToolBar::ChartToolBar(QWidget* parent) : QWidget(parent) {
    setAccessibleName(tr("Chart view tools"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);

    threeD_ = addButton(QStringLiteral("ChartThreeDButton"), tr("3D"),
                        tr("3D: show the series one behind the other"), QStringLiteral("three_d"));
    threeD_->setCheckable(true);
    connect(threeD_, &QToolButton::toggled, this, [this](bool on) {
        if (chart_) chart_->set3D(on);
    });

    using Mode = ChartView::MouseMode;
    modes_ = new QButtonGroup(this);
    modes_->setExclusive(true);
    struct ModeButton {
        Mode mode;
        const char* name;
        QString text, hint;
        const char* icon;
    };
    const ModeButton modeButtons[] = {
        {Mode::normal, "ChartNormalButton", tr("Normal"),
         tr("Normal: drag a rectangle to zoom into it"), "mouse_normal"},
        {Mode::rotate, "ChartRotateButton", tr("Rotate"),
         tr("Rotate: drag to turn the 3D view sideways and up or down"), "rotate"},
        {Mode::move, "ChartMoveButton", tr("Move"), tr("Move: drag to scroll the chart"), "move"},
        {Mode::zoom, "ChartZoomButton", tr("Zoom"),
         tr("Zoom: drag up to zoom in, down to zoom out"), "zoom_drag"},
        {Mode::depth, "ChartDepthButton", tr("Depth"),
         tr("Depth: drag up or down to change the 3D depth"), "depth"},
    };
    for (const ModeButton& m : modeButtons) {
        QToolButton* b = addButton(QLatin1String(m.name), m.text, m.hint, QLatin1String(m.icon));
        b->setCheckable(true);
        // The mode's number serves as the button's id; the click handler and showState convert
        // between the two.
        modes_->addButton(b, int(m.mode));
    }
    modes_->button(int(Mode::normal))->setChecked(true);
    // idClicked comes from the user's clicks only, not from setChecked, so showState can check a
    // mode button without calling back into the chart.
    connect(modes_, &QButtonGroup::idClicked, this, [this](int id) {
        if (chart_) chart_->setMouseMode(ChartView::MouseMode(id));
    });

    QToolButton* normalView = addButton(QStringLiteral("ChartNormalViewButton"), tr("Normal View"),
                                        tr("Normal View: 2D, no rotation, all data in view"),
                                        QStringLiteral("normal_view"));
    connect(normalView, &QToolButton::clicked, this, [this] {
        if (!chart_) return;
        // resetView leaves the mouse mode alone, so it is set back separately.
        chart_->resetView();
        chart_->setMouseMode(ChartView::MouseMode::normal);
    });

    series_ = addButton(QStringLiteral("ChartSeriesButton"), tr("Series"),
                        tr("Series: choose the series shown"), QStringLiteral("series_list"));
    series_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(series_);
    menu->setObjectName(QStringLiteral("ChartSeriesMenu"));
    series_->setMenu(menu);
    connect(menu, &QMenu::aboutToShow, this, &ChartToolBar::fillSeriesMenu);

    QToolButton* copy =
        addButton(QStringLiteral("ChartCopyButton"), tr("Copy"),
                  tr("Copy: put the chart on the clipboard as a picture"), QStringLiteral("copy"));
    connect(copy, &QToolButton::clicked, this, [this] {
        if (chart_) QApplication::clipboard()->setPixmap(chart_->toPixmap());
    });
}

// Adds the button at the end of the row, so the order of calls in the constructor is the order on
// screen. The layout must exist before the first call.
QToolButton* ChartToolBar::addButton(const QString& name, const QString& text, const QString& hint,
                                     const QString& icon) {
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    b->setAccessibleName(text);
    b->setIcon(QIcon(QStringLiteral(":/charts/icons/%1.svg").arg(icon)));
    b->setIconSize(QSize(22, 22));
    b->setMinimumSize(33, 33);
    b->setAutoRaise(true);
    layout()->addWidget(b);
    return b;
}

// The bar does not own the chart: call this with another chart or null before the current one is
// destroyed. Disconnecting the old chart keeps its changes from altering the buttons; with null
// they stay as they were.
void ChartToolBar::setChart(ChartView* chart) {
    if (chart_) disconnect(chart_, nullptr, this, nullptr);
    chart_ = chart;
    if (chart_) connect(chart_, &ChartView::viewChanged, this, &ChartToolBar::showState);
    showState();
}

void ChartToolBar::showState() {
    if (!chart_) return;
    // Unlike idClicked, toggled also fires on setChecked; without the blocker, showing the state
    // would call set3D again.
    const QSignalBlocker block(threeD_);
    threeD_->setChecked(chart_->is3D());
    if (QAbstractButton* b = modes_->button(int(chart_->mouseMode()))) b->setChecked(true);
}

void ChartToolBar::fillSeriesMenu() {
    QMenu* menu = series_->menu();
    // Also deletes the actions of the last opening, and their connections with them.
    menu->clear();
    if (!chart_) return;
    for (SeriesPlottable* p : chart_->plottables()) {
        const ChartSeries* s = p->series();
        QPixmap swatch(12, 12);
        swatch.fill(p->seriesColour());
        QAction* a = menu->addAction(QIcon(swatch), QString::fromStdString(s->title()));
        a->setCheckable(true);
        // Set before connecting, so that showing the present state does not count as a toggle.
        a->setChecked(p->visible());
        // Captures the series rather than its plottable, which the chart may replace.
        // setSeriesVisible only compares the pointer with those of its plottables and does nothing
        // if none matches.
        connect(a, &QAction::toggled, this, [this, s](bool on) {
            if (chart_) chart_->setSeriesVisible(s, on);
        });
    }
    // A disabled entry tells the user why the menu offers nothing.
    if (menu->isEmpty()) menu->addAction(tr("(no series)"))->setEnabled(false);
}

}  // namespace tessarin
