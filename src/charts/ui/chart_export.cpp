/*
 * Writes a chart to a file in the format its suffix names, or paints it on a page. exportChart
 * picks the kind and hands data formats to the chart file writers and pictures to savePicture.
 * That one draws into a QSaveFile, whose content reaches the target path only on commit, so a
 * failed export leaves an existing file as it was. Failures come back as false with a message in
 * error.
 */
#include "charts/ui/chart_export.h"

#include <QFileInfo>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <algorithm>

#include "charts/ui/chart_files.h"
#include "charts/ui/chart_page_state.h"
#include "charts/ui/chart_view.h"
#include "charts/ui/jpeg_writer.h"

namespace tessarin {

// Only the part behind the last dot counts, in either case: "run.1.PNG" is a png, a name without a
// dot is unknown.
ExportKind exportKindFor(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("png")) return ExportKind::png;
    if (ext == QLatin1String("bmp")) return ExportKind::bmp;
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) return ExportKind::jpeg;
    if (ext == QLatin1String("pdf")) return ExportKind::pdf;
    if (ext == QLatin1String("svg")) return ExportKind::svg;
    if (ext == QLatin1String("csv")) return ExportKind::csv;
    if (ext == QLatin1String("xml")) return ExportKind::xml;
    if (ext == QLatin1String("tee")) return ExportKind::tee;
    return ExportKind::unknown;
}

// Qt's file dialogs expect the entries parted by ";;". The suffixes have to be ones exportKindFor
// knows.
QString exportFilter() {
    return QObject::tr(
        "PNG picture (*.png);;BMP picture (*.bmp);;JPEG picture (*.jpg *.jpeg);;PDF document "
        "(*.pdf);;SVG drawing (*.svg);;CSV data (*.csv);;XML data (*.xml);;Tessarin chart (*.tee)");
}

namespace {

// Always returns false, so a caller can report and leave in one statement.
bool failed(QSaveFile& file, QString& error, const QString& why) {
    file.cancelWriting();
    error = QObject::tr("Cannot write \"%1\": %2").arg(file.fileName(), why);
    return false;
}

bool savePicture(ChartView& view, const QString& path, ExportKind kind, QSize size, int quality,
                 QString& error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return failed(file, error, file.errorString());
    const int w = size.width(), h = size.height();
    if (kind == ExportKind::pdf) {
        QPdfWriter pdf(&file);
        pdf.setResolution(96);
        // The page is w by h points, but painting is in pixels at 96 dpi: 600 points become 800
        // pixels. The scale below, 800 / 600, makes the chart fill the page.
        pdf.setPageSize(QPageSize(QSizeF(w, h), QPageSize::Point));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setCreator(QStringLiteral("Tessarin"));
        QCPPainter painter(&pdf);
        painter.setMode(QCPPainter::pmVectorized);
        // Modes add up, so this keeps the vectorized one.
        painter.setMode(QCPPainter::pmNoCaching);
        const QRect page = pdf.pageLayout().paintRectPixels(pdf.resolution());
        painter.scale(double(page.width()) / w, double(page.height()) / h);
        view.toPainter(&painter, w, h);
        // Ending the painter completes the document, which has to happen before the commit below.
        painter.end();
    } else if (kind == ExportKind::svg) {
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setSize(QSize(w, h));
        svg.setViewBox(QRect(0, 0, w, h));
        svg.setTitle(QStringLiteral("Tessarin chart"));
        QCPPainter painter(&svg);
        painter.setMode(QCPPainter::pmVectorized);
        view.toPainter(&painter, w, h);
        painter.end();
    } else {
        const QImage image = view.toPixmap(w, h, 1.0).toImage();
        if (kind == ExportKind::jpeg) {
            // Encoding into memory first keeps the encoder's own reason apart from a write error
            // of the file.
            QByteArray bytes;
            QString why;
            if (!encodeJpeg(image, quality, bytes, why)) return failed(file, error, why);
            if (file.write(bytes) != bytes.size()) return failed(file, error, file.errorString());
        } else if (!image.save(&file, kind == ExportKind::png ? "PNG" : "BMP")) {
            return failed(file, error, file.errorString());
        }
    }
    // Earlier write errors make the commit fail too, so those of the PDF and SVG branches, which
    // test nothing themselves, are reported here.
    if (!file.commit()) {
        error = QObject::tr("Cannot write \"%1\": %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

}  // namespace

void paintChartOnPage(ChartView& view, QPaintDevice* device, QSize page) {
    QCPPainter painter(device);
    if (!painter.isActive()) return;
    painter.setMode(QCPPainter::pmVectorized);
    const QSize size = view.size();
    // The smaller ratio keeps the proportions and fits both sides: a view of 800 by 400 on a page
    // of 1600 by 1200 is doubled, not tripled.
    const double scale =
        std::min(double(page.width()) / size.width(), double(page.height()) / size.height());
    painter.scale(scale, scale);
    view.toPainter(&painter, size.width(), size.height());
}

bool exportChart(ChartView& view, const QString& path, QSize size, int quality, QString& error) {
    const ExportKind kind = exportKindFor(path);
    // A size with either side at zero or below counts as not given.
    if (size.isEmpty()) size = view.size();
    view.refresh();
    // A view without a window exports as a chart with no series.
    static const ChartWindow empty;
    const ChartWindow& data = view.chartWindow() ? *view.chartWindow() : empty;
    switch (kind) {
        case ExportKind::csv:
            return writeCsvFile(path, data, error);
        case ExportKind::xml:
            return writeXmlFile(path, data, captureState(view), error);
        case ExportKind::tee:
            return writeTeeFile(path, data, captureState(view), error);
        case ExportKind::unknown:
            error = QObject::tr(
                        "\"%1\": unknown export format; use .png, .bmp, .jpg, .pdf, .svg, "
                        ".csv, .xml or .tee.")
                        .arg(QFileInfo(path).fileName());
            return false;
        // The picture kinds; size matters only here, and quality only for JPEG.
        default:
            return savePicture(view, path, kind, size, quality, error);
    }
}

}  // namespace tessarin
