#pragma once
#include <QSize>
#include <QString>

class QPaintDevice;

namespace tessarin {

class ChartView;

enum class ExportKind { png, bmp, jpeg, pdf, svg, csv, xml, tee, unknown };

// By the file name's extension, in any letter case (".jpg" and ".jpeg" both JPEG).
ExportKind exportKindFor(const QString& path);
QString exportFilter();  // for a file dialog, every kind

// Writes the chart to path in the kind its name gives: pictures at size (pixels; the
// view's own size when empty) and JPEG at quality, data with every point. Through a
// temporary file: nothing is left behind when it fails, and error says why.
bool exportChart(ChartView& view, const QString& path, QSize size, int quality, QString& error);

// Draws the chart as large as fits into page (pixels of device, from the painter's origin),
// keeping its proportions: what the print preview shows and prints.
void paintChartOnPage(ChartView& view, QPaintDevice* device, QSize page);

}  // namespace tessarin
