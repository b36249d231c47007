/*
 * Edits the series and colours of a charts page, which holds the real state. fillFromPage copies
 * that state into the widgets whenever the dialog is shown and after a removal. Ticking a row acts
 * on the chart at once, while a colour button runs the chooser, then updates the page and then the
 * configuration file. List rows are matched to series by index alone, so both must keep the same
 * order.
 */
#include "charts/ui/manage_chart_form.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include "charts/ui/chart_view.h"
#include "charts/ui/charts_page.h"
#include "charts/ui/series_plottable.h"
#include "config/colour_text.h"
#include "config/key_value_file.h"
#include "ui_manage_chart_form.h"

namespace tessarin {

namespace {

// The outline goes to 15 and 11, not 16 and 12, because a one-pixel pen draws one pixel past the
// given width and height: columns 0 to 15 and rows 0 to 11 fill the pixmap exactly.
QIcon colourIcon(const QColor& c) {
    QPixmap pm(16, 12);
    pm.fill(c);
    QPainter p(&pm);
    p.setPen(Qt::darkGray);
    p.drawRect(0, 0, 15, 11);
    return QIcon(pm);
}

}  // namespace

TManageChartForm::TManageChartForm(ChartsPage* page, QWidget* parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui::TManageChartForm>()),
      page_(page),
      report_(messageBoxReport()) {
    ui_->setupUi(this);
    setFixedSize(size());
    // QColorDialog reports a cancel as an invalid colour, which becomes an empty optional here.
    // setColourChooser can replace this default.
    chooser_ = [this](const QColor& initial) -> std::optional<QColor> {
        const QColor c = QColorDialog::getColor(initial, this, tr("Color"));
        if (!c.isValid()) return std::nullopt;
        return c;
    };
    connect(ui_->RemoveButton, &QPushButton::clicked, this, &TManageChartForm::RemoveClick);
    connect(ui_->BackgroundColorButton, &QPushButton::clicked, this,
            &TManageChartForm::BackgroundColorClick);
    connect(ui_->GridColorButton, &QPushButton::clicked, this, &TManageChartForm::GridColorClick);
    connect(ui_->AxisColorButton, &QPushButton::clicked, this, &TManageChartForm::AxisColorClick);
    // itemChanged also fires when code sets an item's flags or check state, so filling_ stops
    // fillFromPage from writing its own values back to the chart.
    connect(ui_->ChartListBox1, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (filling_) return;
        const int row = ui_->ChartListBox1->row(item);
        const auto& series = page_->data().series;
        if (row >= 0 && size_t(row) < series.size())
            page_->chart()->setSeriesVisible(series[size_t(row)].get(),
                                             item->checkState() == Qt::Checked);
    });
}

TManageChartForm::~TManageChartForm() = default;

void TManageChartForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Subtracting half the dialog's size from the centre of the available area gives the top left
    // corner: a centre of (959, 519) and a 400 by 300 dialog give (760, 370).
    if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
    fillFromPage();
}

void TManageChartForm::fillFromPage() {
    filling_ = true;
    ui_->ChartListBox1->clear();
    for (const auto& s : page_->data().series) {
        // Passing the list as parent appends the item and makes the list its owner, so clear()
        // deletes it on the next fill.
        auto* item = new QListWidgetItem(colourIcon(colourFromBgr(s->colour())),
                                         QString::fromStdString(s->title()), ui_->ChartListBox1);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(page_->chart()->seriesVisible(s.get()) ? Qt::Checked : Qt::Unchecked);
    }
    filling_ = false;
    const ChartView* c = page_->chart();
    background_ = colourFromBgr(c->backgroundColour());
    grid_ = colourFromBgr(c->gridColour());
    axis_ = colourFromBgr(c->axisColour());
    paintSwatch(ui_->BackgroundColorSwatch, background_);
    paintSwatch(ui_->GridColorSwatch, grid_);
    paintSwatch(ui_->AxisColorSwatch, axis_);
}

void TManageChartForm::paintSwatch(QFrame* swatch, const QColor& colour) {
    QPalette p = swatch->palette();
    p.setColor(QPalette::Window, colour);
    swatch->setPalette(p);
}

// currentRow is -1 when nothing is current, hence the range check. The list is refilled after the
// removal because the rows below it now stand for other indexes.
void TManageChartForm::RemoveClick() {
    const int row = ui_->ChartListBox1->currentRow();
    const auto& series = page_->data().series;
    if (row < 0 || size_t(row) >= series.size()) return;
    page_->removeSeries(series[size_t(row)].get());
    fillFromPage();
}

// colour refers to background_, grid_ or axis_, so the assignment is what applyAndSave then reads.
// On a cancel the member keeps its value and is applied again.
void TManageChartForm::chooseInto(QFrame* swatch, QColor& colour) {
    if (const std::optional<QColor> chosen = chooser_(colour)) {
        colour = *chosen;
        paintSwatch(swatch, colour);
    }
    applyAndSave();
}

void TManageChartForm::BackgroundColorClick() {
    chooseInto(ui_->BackgroundColorSwatch, background_);
}
void TManageChartForm::GridColorClick() {
    chooseInto(ui_->GridColorSwatch, grid_);
}
void TManageChartForm::AxisColorClick() {
    chooseInto(ui_->AxisColorSwatch, axis_);
}

// The page takes the colours before the file is touched, so they stay on the chart even if loading
// or saving fails. Note the argument order: background, axis, grid.
void TManageChartForm::applyAndSave() {
    page_->setColours(bgrFromColour(background_), bgrFromColour(axis_), bgrFromColour(grid_));
    const std::string& conf = page_->confFile();
    // The existing file is loaded before the three keys are set. If it is missing or cannot be
    // loaded, the error is reported and nothing is written.
    KeyValueFile file;
    if (!KeyValueFile::fileExists(conf) || !file.load(conf)) {
        report_(tr("Error"), tr("Cannot open file \"%1\".").arg(QString::fromStdString(conf)));
        return;
    }
    file.set("BackgroundColor", colourToText(bgrFromColour(background_)));
    file.set("AxisColor", colourToText(bgrFromColour(axis_)));
    file.set("GridColor", colourToText(bgrFromColour(grid_)));
    if (!file.save(conf))
        report_(tr("Error"), tr("Cannot write file \"%1\".").arg(QString::fromStdString(conf)));
}

}  // namespace tessarin
