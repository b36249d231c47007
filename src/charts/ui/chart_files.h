#pragma once
#include <QString>

#include "charts/series_store.h"
#include "charts/ui/chart_page_state.h"

namespace tessarin {

// Our two chart files. Both hold every series (title, colour, shown or hidden, each point's
// X, Y and colour) and the chart's state; a reader refuses files that are not ours, of a
// newer format version, or damaged, and then leaves out as it was. Writers go through a
// temporary file, so a failed write leaves nothing behind. Errors are one sentence for the
// user.

// ".tee", binary:
//   8 bytes  "TSRNCHRT"
//   quint32  format version (1), big-endian
//   then, in QDataStream 6.4 encoding (big-endian):
//   QString left title, QByteArray left picture, double left increment,
//   QByteArray bottom picture, quint32 background, axis and grid colour (0x00BBGGRR),
//   double left min, left max, bottom min, bottom max, bool automatic scaling,
//   bool legend shown, quint32 series count, and per series: QString title,
//   quint32 colour, bool shown, quint64 point count, then per point double X (date-time),
//   double Y, quint32 colour;
//   8 bytes  "TSRNEND1" closing the file.
bool writeTeeFile(const QString& path, const ChartWindow& chart, const ChartPageState& state,
                  QString& error);
bool readTeeFile(const QString& path, ChartWindow& chart, ChartPageState& state, QString& error);

// ".xml", UTF-8:
//   <TessarinChart version="1">
//     <Chart leftTitle=".." leftFormat=".." leftIncrement=".." bottomFormat=".."
//            background="colour text" axis=".." grid=".." leftMin=".." leftMax=".."
//            bottomMin=".." bottomMax=".." autoScale="0|1" legend="0|1"/>
//     <Series title=".." colour=".." visible="0|1">
//       <Point X="date-time" Y="value" Color="colour text"/> ...
//     </Series> ...
//   </TessarinChart>
// Numbers are written with '.' and 17 significant digits, so they read back exactly.
bool writeXmlFile(const QString& path, const ChartWindow& chart, const ChartPageState& state,
                  QString& error);
bool readXmlFile(const QString& path, ChartWindow& chart, ChartPageState& state, QString& error);

// CSV for spreadsheets: a header row "Time" and one column per series title, then rows in
// time order (ISO 8601 local time, milliseconds): a row takes the next point of every series
// at its time and leaves the other cells empty, so no point is lost or merged.
bool writeCsvFile(const QString& path, const ChartWindow& chart, QString& error);

}  // namespace tessarin
