/*
 * Shows stored data logs and chart files in one chart with a data grid below it, and handles zoom,
 * printing and export. Text logs wait in a queue and are parsed by one ImportJob at a time, whose
 * points finishImport adds to the page's series. Chart files are read at once on the calling
 * thread and replace all series. The chart holds a pointer to the page's data, so code that
 * changes the series must then mark the chart dirty or refresh it, and the grid follows each
 * redraw.
 */
#include "charts/ui/charts_page.h"

#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "charts/data_log_import.h"
#include "charts/ui/chart_export.h"
#include "charts/ui/chart_files.h"
#include "charts/ui/chart_page_state.h"
#include "charts/ui/chart_view.h"
#include "charts/ui/export_options_dialog.h"
#include "charts/ui/import_job.h"
#include "charts/ui/manage_chart_form.h"
#include "charts/ui/palette_icons.h"
#include "charts/ui/series_grid.h"
#include "charts/ui/series_plottable.h"
#include "charts/ui/series_table_model.h"
#include "charts/zoom_file.h"
#include "config/colour_text.h"
#include "config/key_value_file.h"
#include "ui_charts_page.h"

namespace tessarin {

namespace {

constexpr int kGridHeight = 121;
constexpr int kGridColumnWidth = 110;
// Used from construction until the first show, when applyConfColours puts the configured grid
// colour or kDefaultGrid in its place.
constexpr uint32_t kPageGrid = 0x004000;     // 0x00BBGGRR
constexpr uint32_t kDefaultGrid = 0x008000;  // green
// Colours new series take in turn.
constexpr uint32_t kSeriesPalette[] = {0x0000FF, 0x008000, 0x00FFFF, 0xFF0000, 0xFFFFFF,
                                       0x808080, 0xFF00FF, 0x808000, 0x800000, 0x000080,
                                       0x00FF00, 0x008080, 0x800080, 0xC0C0C0, 0xFFFF00};

}  // namespace

ChartsPage::ChartsPage(std::string confFile, std::string logFolder, char decimalSeparator,
                       QWidget* parent)
    : QWidget(parent),
      confFile_(std::move(confFile)),
      logFolder_(std::move(logFolder)),
      decimalSeparator_(decimalSeparator),
      report_(messageBoxReport()) {
    // The icons must be registered before setupUi builds the buttons that use them.
    initChartsResources();
    ui_ = std::make_unique<Ui::TabGraph>();
    ui_->setupUi(this);
    ui_->ImportProgress->hide();

    ChartView* c = ui_->Chart2;
    c->setDecimalSeparator(decimalSeparator);
    c->setGridStyle(Qt::DashLine);
    c->setColours(kColourBlack, kColourWhite, kPageGrid);
    c->setLeftFormat("#,#", 1);
    c->setBottomFormat(kBottomAxisFormatFull);
    // The chart gets the address of data_, so later changes to the series need no new call, only a
    // redraw.
    c->setChartWindow(&data_);
    c->setWalls(QColor(0x80, 0x80, 0x80));
    c->setZoomAnimated(true);
    ui_->ChartTools->setChart(c);

    gridModel_ = new SeriesTableModel(c, this);
    ui_->ChartGrid2->setModel(gridModel_);
    ui_->ChartGrid2->header()->setDefaultSectionSize(kGridColumnWidth);
    styleGrid(ui_->ChartGrid2, *c);
    ui_->ChartsSplitter->setStretchFactor(0, 1);
    // The chart gets 560 - 36 - 121 = 403 pixels at first. With stretch going to index 0, extra
    // height from a larger window goes to the chart and not to the grid.
    ui_->ChartsSplitter->setSizes({560 - 36 - kGridHeight, kGridHeight});
    connect(gridModel_, &QAbstractItemModel::modelReset, this,
            [this] { fitTimeColumns(ui_->ChartGrid2); });

    connect(ui_->ManageChartButton, &QToolButton::clicked, this, &ChartsPage::ManageChartClick);
    connect(ui_->ImportButton, &QToolButton::clicked, this, &ChartsPage::ImportClick);
    connect(ui_->ExportButton, &QToolButton::clicked, this, &ChartsPage::ExportClick);
    connect(ui_->PrintPreviewButton, &QToolButton::clicked, this, &ChartsPage::PrintPreviewClick);
    connect(ui_->LoadZoomButton, &QToolButton::clicked, this, &ChartsPage::LoadZoomClick);
    connect(ui_->SaveZoomButton, &QToolButton::clicked, this, &ChartsPage::SaveZoomClick);
    connect(ui_->ZoomFitBestButton, &QToolButton::clicked, this, &ChartsPage::ZoomFitBestClick);
    connect(ui_->ZoomOutButton, &QToolButton::clicked, this, &ChartsPage::ZoomOutClick);
    connect(ui_->ZoomInButton, &QToolButton::clicked, this, &ChartsPage::ZoomInClick);
    connect(ui_->ShowLegendCheckBox, &QCheckBox::toggled, this, &ChartsPage::ShowLegendClick);
    connect(c, &ChartView::redrawn, gridModel_, &SeriesTableModel::refresh);
    followPaletteInIcons(this);
}

// The chart is a child widget, which ~QWidget destroys only after this class's members, data_
// among them, are gone.
ChartsPage::~ChartsPage() {
    // The chart must let go of the series before they go.
    ui_->Chart2->setChartWindow(nullptr);
}

ChartView* ChartsPage::chart() const {
    return ui_->Chart2;
}

void ChartsPage::chartChanged() {
    ui_->Chart2->markDirty();
}

void ChartsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    applyConfColours();
}

// Runs at each show, so an edited file takes effect when the page is next shown. BackgroundColor
// acts as the switch: if it is absent or empty, the other two keys are ignored and all defaults
// apply. Otherwise each colour that can't be parsed falls back to its own default.
void ChartsPage::applyConfColours() {
    uint32_t background = kColourBlack, axis = kColourWhite, grid = kDefaultGrid;
    KeyValueFile conf;
    if (KeyValueFile::fileExists(confFile_) && conf.load(confFile_) &&
        !conf.get("BackgroundColor").empty()) {
        // Left unset on purpose: each is read only after colourFromText has returned true for it.
        uint32_t b, a, g;
        if (colourFromText(conf.get("BackgroundColor"), b)) background = b;
        if (colourFromText(conf.get("AxisColor"), a)) axis = a;
        if (colourFromText(conf.get("GridColor"), g)) grid = g;
    }
    setColours(background, axis, grid);
}

void ChartsPage::setColours(uint32_t background, uint32_t axis, uint32_t grid) {
    ui_->Chart2->setColours(background, axis, grid);
    // The grid is styled from the chart, so the chart must have its new colours first.
    styleGrid(ui_->ChartGrid2, *ui_->Chart2);
}

TManageChartForm* ChartsPage::manageChartForm() {
    if (!manageForm_) {
        manageForm_ = new TManageChartForm(this, this);
        // As a child of the page the form would be drawn inside it; this flag makes it a window of
        // its own while the page still owns it.
        manageForm_->setWindowFlag(Qt::Window);
    }
    return manageForm_;
}

void ChartsPage::ManageChartClick() {
    TManageChartForm* form = manageChartForm();
    // show() alone does nothing for a form already open behind other windows; the next two calls
    // bring it forward and give it the keyboard.
    form->show();
    form->raise();
    form->activateWindow();
}

void ChartsPage::ImportClick() {
    // Creates the folder if needed, so that the dialog has a place to open in on a first run.
    QDir().mkpath(QString::fromStdString(logFolder_));
    const QString path = QFileDialog::getOpenFileName(
        this, tr("Import"), QString::fromStdString(logFolder_),
        tr("Text File (*.txt);;Binary File (*.tee);;XML File (*.xml)"));
    if (path.isEmpty() || !QFileInfo::exists(path)) return;
    importFile(path);
}

// The tests run in order and look at the whole path, so "run.tee.txt" is read as a chart file.
// Chart files load before this call returns and can therefore overtake text logs still in the
// queue, whose points are then added to the loaded series.
void ChartsPage::importFile(const QString& path) {
    if (path.contains(QLatin1String(".tee"))) {
        loadChartFile(path, true);
    } else if (path.contains(QLatin1String(".txt"))) {
        pending_ << path;
        // With a job running the path just waits; finishImport starts the next one.
        if (!job_) startNextImport();
    } else if (path.contains(QLatin1String(".xml"))) {
        loadChartFile(path, false);
    }
}

bool ChartsPage::importing() const {
    // Both are needed: between two files job_ is already null while pending_ may still hold paths.
    return job_ != nullptr || !pending_.isEmpty();
}

void ChartsPage::waitForImports() {
    // With nothing queued no importFinished would come, and the loop below would never end.
    if (!importing()) return;
    QEventLoop loop;
    // Having the local loop as context drops this connection when the function returns, so the
    // captured reference can't outlive it. With two files queued, the first signal finds pending_
    // filled and the loop goes on; the second ends it.
    connect(this, &ChartsPage::importFinished, &loop, [&] {
        if (!importing()) loop.quit();
    });
    loop.exec();
}

void ChartsPage::startNextImport() {
    if (pending_.isEmpty()) {
        ui_->ImportProgress->hide();
        return;
    }
    // A non-null job_ is what keeps importFile from starting a second worker, so files are added
    // strictly in the order given.
    job_ = std::make_unique<ImportJob>(pending_.takeFirst(), decimalSeparator_);
    ui_->ImportProgress->setValue(0);
    ui_->ImportProgress->show();
    connect(job_.get(), &ImportJob::progress, this,
            [this](double f) { ui_->ImportProgress->setValue(int(f * 1000)); });
    // Queued because finishImport destroys the job: called directly, it would delete the sender
    // while its signal is still being emitted.
    connect(job_.get(), &ImportJob::finished, this, &ChartsPage::finishImport,
            Qt::QueuedConnection);
    job_->start();
}

void ChartsPage::finishImport() {
    // Taking the job out of job_ first makes importing() depend on the queue alone when
    // importFinished is emitted. The local pointer keeps the job, and the result r refers to,
    // alive until the end of this function.
    std::unique_ptr<ImportJob> job = std::move(job_);
    const QString path = job->path();
    const QString name = QFileInfo(path).fileName();
    DataLogImport& r = job->result();
    bool imported = false;
    // Checked before the status, because no parse has run for an unreadable file and its result
    // holds only initial values.
    if (!job->readable()) {
        report_(tr("Error"), tr("Cannot open file \"%1\".").arg(path));
    } else if (r.status == DataLogImport::Status::tooFewLines) {
        report_(tr("Error"),
                tr("\"%1\" is not a data log file: it has fewer than three lines.").arg(name));
    } else if (r.status == DataLogImport::Status::badFormatIndex) {
        report_(tr("Error"),
                tr("\"%1\" is not a data log file: line 3 is not a whole number.").arg(name));
    } else {
        ChartView* c = ui_->Chart2;
        // A log whose series name is already present adds its points to that series, which keeps
        // its colour.
        ChartSeries* series = data_.findSeries(r.seriesName);
        if (!series) {
            // The first log to find the left axis untitled sets its title and number format; later
            // logs leave both alone.
            if (c->yAxis->label().isEmpty()) {
                c->yAxis->setLabel(QString::fromStdString(r.axisTitle));
                c->setLeftFormat(importAxisFormat(r.valueFormatIndex),
                                 importAxisIncrement(r.valueFormatIndex));
            }
            // The palette has 15 colours: with no series yet the first entry is taken, and with 15
            // present 15 % 15 = 0 starts it again.
            const uint32_t colour = kSeriesPalette[data_.series.size() % std::size(kSeriesPalette)];
            series = &data_.addSeries(r.seriesName, colour);
        }
        const size_t n = r.points.x.size();
        // The new points go behind the existing ones: with 100 points held and 50 read, first is
        // 100 and slots 100 to 149 are filled. The slot pointers are fetched after extend, as
        // growing may move the storage. restoreOrder comes last, since it needs the new values in
        // place.
        const size_t first = series->extend(n);
        std::copy(r.points.x.begin(), r.points.x.end(), series->xSlots() + first);
        std::copy(r.points.y.begin(), r.points.y.end(), series->ySlots() + first);
        std::fill_n(series->colourSlots() + first, n, series->colour());
        series->restoreOrder(first);
        c->setBottomFormat(kBottomAxisFormatFull);
        chartChanged();
        imported = true;
        if (r.points.skippedLines)
            report_(tr("Warning"),
                    tr("\"%1\": %2 record line(s) could not be read and were skipped; the first is "
                       "line %3.")
                        .arg(name)
                        .arg(r.points.skippedLines)
                        .arg(r.firstBadLine));
    }
    // Emitted before the next job starts, for refused files too, so a listener gets one signal per
    // file and waitForImports can't hang on a bad one.
    emit importFinished(path, imported);
    startNextImport();
}

void ChartsPage::loadChartFile(const QString& path, bool tee) {
    // Reading into locals means that a file that fails leaves the page's series and look as they
    // were.
    ChartWindow loaded;
    ChartPageState state;
    QString error;
    const bool ok =
        tee ? readTeeFile(path, loaded, state, error) : readXmlFile(path, loaded, state, error);
    if (!ok) {
        report_(tr("Error"), error);
        emit importFinished(path, false);
        return;
    }
    if (!tee) {
        // Our XML data file carries the points; the page keeps its own look.
        const ChartPageState now = captureState(*ui_->Chart2);
        state.background = now.background;
        state.axisColour = now.axisColour;
        state.gridColour = now.gridColour;
        state.bottomFormat = kBottomAxisFormatFull;
    }
    // Replaces all series, unlike a text log, which adds to them. The refresh lets the chart take
    // up the new series before the state is applied to it.
    data_.series = std::move(loaded.series);
    ui_->Chart2->refresh();
    applyState(*ui_->Chart2, state);
    emit importFinished(path, true);
}

void ChartsPage::removeSeries(const ChartSeries* series) {
    for (auto it = data_.series.begin(); it != data_.series.end(); ++it)
        if (it->get() == series) {
            // The page gives up its hold on the series here, so callers must not use the pointer
            // afterwards. The erase also invalidates the iterator, hence the break. A pointer that
            // matches no series removes nothing.
            data_.series.erase(it);
            break;
        }
    ui_->Chart2->refresh();
}

void ChartsPage::ExportClick() {
    QString selected;
    QString path = QFileDialog::getSaveFileName(
        this, tr("Export"), QString::fromStdString(logFolder_), exportFilter(), &selected);
    if (path.isEmpty()) return;
    if (exportKindFor(path) == ExportKind::unknown) {
        // Take the extension of the chosen filter.
        const int star = selected.indexOf(QLatin1String("*."));
        // For a filter such as "PNG (*.png)", star is 5 and the closing bracket is at 10, so 10 -
        // 5 - 1 = 4 characters from index 6 give ".png". With several patterns the space ends the
        // first one, which is used.
        if (star >= 0)
            path += selected.mid(star + 1,
                                 selected.indexOf(QRegularExpression("[ )]"), star) - star - 1);
    }
    // Kinds that skip the options dialog are exported with these values: the chart's size on
    // screen and quality 90.
    QSize size = ui_->Chart2->size();
    int quality = 90;
    // Worked out again, because the path may have gained its extension just above.
    const ExportKind kind = exportKindFor(path);
    if (kind == ExportKind::png || kind == ExportKind::bmp || kind == ExportKind::jpeg ||
        kind == ExportKind::pdf || kind == ExportKind::svg) {
        ExportOptionsDialog options(size, quality, kind == ExportKind::jpeg, this);
        if (options.exec() != QDialog::Accepted) return;
        size = options.pictureSize();
        quality = options.quality();
    }
    QString error;
    if (!exportChart(*ui_->Chart2, path, size, quality, error)) report_(tr("Error"), error);
}

void ChartsPage::PrintPreviewClick() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(tr("Print Preview"));
    // The preview asks for a new painting whenever its page setup changes, so the size is taken
    // from the printer each time, in pixels at that printer's resolution.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) {
        paintChartOnPage(*ui_->Chart2, p, p->pageLayout().paintRectPixels(p->resolution()).size());
    });
    preview.exec();
}

void ChartsPage::LoadZoomClick() {
    QString error;
    // The zoom lives in the same file as the colours read by applyConfColours.
    if (!loadViewZoom(*ui_->Chart2, confFile_, decimalSeparator_, error))
        report_(tr("Error"), error);
}

void ChartsPage::SaveZoomClick() {
    QString error;
    if (!saveViewZoom(*ui_->Chart2, confFile_, decimalSeparator_, error))
        report_(tr("Error"), error);
}

void ChartsPage::ZoomFitBestClick() {
    ui_->Chart2->setAutoScale(true);
}
void ChartsPage::ZoomOutClick() {
    ui_->Chart2->percentZoom(80);
}
void ChartsPage::ZoomInClick() {
    ui_->Chart2->percentZoom(120);
}
void ChartsPage::ShowLegendClick(bool checked) {
    ui_->Chart2->setLegendShown(checked);
}

}  // namespace tessarin
