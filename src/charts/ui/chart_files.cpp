/*
 * Saves a chart and its display state to a binary or an XML file, reads either one back, and
 * writes titles and points as CSV. Each writer fills a QSaveFile and ends in commit, so a file
 * already at the path stays as it was until the new one is complete. Each reader checks the format
 * mark and the version, fills a local state and a local window, and moves them to the caller in
 * its last lines, once everything has been accepted. The binary fields carry no names, so writer
 * and reader must list them in the same order with the same types.
 */
#include "charts/ui/chart_files.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <limits>

#include "charts/axis_labels.h"
#include "config/colour_text.h"

namespace tessarin {

namespace {

// Both marks are 8 characters long. The arrays also hold a terminating zero, which is not stored,
// so the calls below pass the length 8.
constexpr char kTeeMagic[] = "TSRNCHRT";
constexpr char kTeeEnd[] = "TSRNEND1";
constexpr quint32 kTeeVersion = 1;
constexpr int kXmlVersion = 1;
// Stored size of one point: X and Y as doubles and the colour as a quint32, 20 bytes. readTeeFile
// divides the bytes left in the file by it to bound a point count.
constexpr qint64 kPointBytes = 8 + 8 + 4;

QString fileName(const QString& path) {
    return QFileInfo(path).fileName();
}

QString notOurs(const QString& path) {
    return QObject::tr("\"%1\" is not a Tessarin chart file.").arg(fileName(path));
}
QString newer(const QString& path, int version) {
    return QObject::tr(
               "\"%1\" was written by a newer version of Tessarin (chart format %2); this "
               "version reads format %3.")
        .arg(fileName(path))
        .arg(version)
        .arg(kTeeVersion);
}
QString damaged(const QString& path) {
    return QObject::tr("\"%1\" is damaged and cannot be read.").arg(fileName(path));
}
QString cannotWrite(const QString& path, const QString& why) {
    return QObject::tr("Cannot write \"%1\": %2").arg(path, why);
}

bool openForWrite(QSaveFile& file, QString& error) {
    if (file.open(QIODevice::WriteOnly)) return true;
    error = cannotWrite(file.fileName(), file.errorString());
    return false;
}

// Puts the temporary file in place of the target. QSaveFile remembers a write that failed earlier
// and then refuses here, so the writers need not check each write call.
bool commit(QSaveFile& file, QString& error) {
    if (file.commit()) return true;
    error = cannotWrite(file.fileName(), file.errorString());
    return false;
}

QString number(double v) {
    return QString::number(v, 'g', 17);
}
QString colourText(uint32_t c) {
    return QString::fromStdString(colourToText(c));
}

bool readColour(const QString& text, uint32_t& out) {
    return colourFromText(text.toStdString(), out);
}

}  // namespace

bool writeTeeFile(const QString& path, const ChartWindow& chart, const ChartPageState& state,
                  QString& error) {
    QSaveFile file(path);
    if (!openForWrite(file, error)) return false;
    file.write(kTeeMagic, 8);
    // The stream writes on from the file's position, right after the mark. The mark went in
    // directly because operator<< would put a length in front of a byte array.
    QDataStream out(&file);
    // Fixes the encoding of strings, byte arrays and doubles whichever Qt runs the program.
    // readTeeFile must set the same version.
    out.setVersion(QDataStream::Qt_6_4);
    out << kTeeVersion;
    // The explicit casts fix the stored widths. The size of a stored field follows from the C++
    // type written, so changing a member's type would change the format.
    out << state.leftTitle << QByteArray::fromStdString(state.leftFormat) << state.leftIncrement
        << QByteArray::fromStdString(state.bottomFormat) << quint32(state.background)
        << quint32(state.axisColour) << quint32(state.gridColour) << state.ranges.leftMin
        << state.ranges.leftMax << state.ranges.bottomMin << state.ranges.bottomMax
        << state.autoScale << state.legendVisible << quint32(chart.series.size());
    for (size_t i = 0; i < chart.series.size(); ++i) {
        const ChartSeries& s = *chart.series[i];
        // The visibility list may be shorter than the series list; a series without an entry
        // counts as shown. writeXmlFile does the same.
        const bool shown = i < state.seriesVisible.size() ? bool(state.seriesVisible[i]) : true;
        out << QString::fromStdString(s.title()) << quint32(s.colour()) << shown
            << quint64(s.size());
        for (size_t p = 0; p < s.size(); ++p) out << s.x(p) << s.y(p) << quint32(s.pointColour(p));
    }
    out.writeRawData(kTeeEnd, 8);
    // A stream keeps its first error until it is reset, so this one test covers all the output
    // above.
    if (out.status() != QDataStream::Ok) {
        file.cancelWriting();
        error = cannotWrite(path, file.errorString());
        return false;
    }
    return commit(file, error);
}

bool readTeeFile(const QString& path, ChartWindow& chart, ChartPageState& state, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QObject::tr("Cannot open \"%1\": %2").arg(path, file.errorString());
        return false;
    }
    // A file shorter than 8 bytes yields a shorter array, which also differs from the mark and is
    // reported as not ours.
    if (file.read(8) != QByteArray(kTeeMagic, 8)) {
        error = notOurs(path);
        return false;
    }
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 version = 0;
    in >> version;
    if (in.status() != QDataStream::Ok) {
        error = damaged(path);
        return false;
    }
    // Versions start at 1, so 0 can only come from damage; a higher number gets the message about
    // a newer program instead.
    if (version > kTeeVersion || version == 0) {
        error = version == 0 ? damaged(path) : newer(path, int(version));
        return false;
    }
    // Everything goes into locals first. A return on any error below leaves the caller's chart and
    // state untouched.
    ChartPageState s;
    QByteArray leftFormat, bottomFormat;
    quint32 background, axis, grid, count;
    in >> s.leftTitle >> leftFormat >> s.leftIncrement >> bottomFormat >> background >> axis >>
        grid >> s.ranges.leftMin >> s.ranges.leftMax >> s.ranges.bottomMin >> s.ranges.bottomMax >>
        s.autoScale >> s.legendVisible >> count;
    s.leftFormat = leftFormat.toStdString();
    s.bottomFormat = bottomFormat.toStdString();
    s.background = background;
    s.axisColour = axis;
    s.gridColour = grid;
    ChartWindow read;
    // A stream that failed in the fields above ends the loop before its first pass; the check
    // after the loop then reports the damage.
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        QString title;
        quint32 colour;
        bool shown;
        quint64 points;
        in >> title >> colour >> shown >> points;
        // A damaged count must not make us allocate what the file cannot hold.
        if (in.status() != QDataStream::Ok ||
            points > quint64(file.bytesAvailable() / kPointBytes)) {
            error = damaged(path);
            return false;
        }
        ChartSeries& series = read.addSeries(title.toStdString(), colour);
        s.seriesVisible.push_back(shown);
        // The series grows once by the whole count, and the points are then written straight into
        // its slots from index first on.
        const size_t first = series.extend(size_t(points));
        for (quint64 p = 0; p < points; ++p) {
            quint32 c;
            in >> series.xSlots()[first + p] >> series.ySlots()[first + p] >> c;
            series.colourSlots()[first + p] = c;
        }
        // Called after the loop, since the slots hold no file data before it has run.
        series.restoreOrder(first);
    }
    char end[8] = {};
    // The closing mark must be the last thing in the file. A file cut short fails on the stream
    // status or the mark, and one with extra bytes after the mark fails on atEnd. A read error
    // among the points, which the loop does not test for, is caught here too.
    if (in.status() != QDataStream::Ok || in.readRawData(end, 8) != 8 ||
        QByteArray(end, 8) != QByteArray(kTeeEnd, 8) || !file.atEnd()) {
        error = damaged(path);
        return false;
    }
    // Only the series are replaced; other members of the caller's window, such as its
    // bottomAxisFormat, keep their values. The time picture from the file travels in the state.
    chart.series = std::move(read.series);
    state = std::move(s);
    return true;
}

bool writeXmlFile(const QString& path, const ChartWindow& chart, const ChartPageState& state,
                  QString& error) {
    QSaveFile file(path);
    if (!openForWrite(file, error)) return false;
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("TessarinChart"));
    xml.writeAttribute(QStringLiteral("version"), QString::number(kXmlVersion));
    // Attributes written after writeEmptyElement belong to that element until the next one starts,
    // so those below must stay together and come before the first Series.
    xml.writeEmptyElement(QStringLiteral("Chart"));
    xml.writeAttribute(QStringLiteral("leftTitle"), state.leftTitle);
    xml.writeAttribute(QStringLiteral("leftFormat"), QString::fromStdString(state.leftFormat));
    xml.writeAttribute(QStringLiteral("leftIncrement"), number(state.leftIncrement));
    xml.writeAttribute(QStringLiteral("bottomFormat"), QString::fromStdString(state.bottomFormat));
    xml.writeAttribute(QStringLiteral("background"), colourText(state.background));
    xml.writeAttribute(QStringLiteral("axis"), colourText(state.axisColour));
    xml.writeAttribute(QStringLiteral("grid"), colourText(state.gridColour));
    xml.writeAttribute(QStringLiteral("leftMin"), number(state.ranges.leftMin));
    xml.writeAttribute(QStringLiteral("leftMax"), number(state.ranges.leftMax));
    xml.writeAttribute(QStringLiteral("bottomMin"), number(state.ranges.bottomMin));
    xml.writeAttribute(QStringLiteral("bottomMax"), number(state.ranges.bottomMax));
    xml.writeAttribute(QStringLiteral("autoScale"), state.autoScale ? "1" : "0");
    xml.writeAttribute(QStringLiteral("legend"), state.legendVisible ? "1" : "0");
    for (size_t i = 0; i < chart.series.size(); ++i) {
        const ChartSeries& s = *chart.series[i];
        xml.writeStartElement(QStringLiteral("Series"));
        xml.writeAttribute(QStringLiteral("title"), QString::fromStdString(s.title()));
        xml.writeAttribute(QStringLiteral("colour"), colourText(s.colour()));
        const bool shown = i < state.seriesVisible.size() ? bool(state.seriesVisible[i]) : true;
        xml.writeAttribute(QStringLiteral("visible"), shown ? "1" : "0");
        for (size_t p = 0; p < s.size(); ++p) {
            xml.writeEmptyElement(QStringLiteral("Point"));
            xml.writeAttribute(QStringLiteral("X"), number(s.x(p)));
            xml.writeAttribute(QStringLiteral("Y"), number(s.y(p)));
            xml.writeAttribute(QStringLiteral("Color"), colourText(s.pointColour(p)));
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    // The writer remembers a failed write to the file, so one test at the end is enough, as with
    // the binary format.
    if (xml.hasError()) {
        file.cancelWriting();
        error = cannotWrite(path, file.errorString());
        return false;
    }
    return commit(file, error);
}

bool readXmlFile(const QString& path, ChartWindow& chart, ChartPageState& state, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QObject::tr("Cannot open \"%1\": %2").arg(path, file.errorString());
        return false;
    }
    QXmlStreamReader xml(&file);
    // An empty file or one that is not XML has no start element, and so is reported as not ours
    // rather than damaged.
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("TessarinChart")) {
        error = notOurs(path);
        return false;
    }
    bool ok = false;
    // A missing attribute is an empty text, which toInt rejects, so a root element without a
    // version counts as damaged.
    const int version = xml.attributes().value(QLatin1String("version")).toInt(&ok);
    if (!ok || version < 1) {
        error = damaged(path);
        return false;
    }
    if (version > kXmlVersion) {
        error = newer(path, version);
        return false;
    }
    // A file without a Chart element is accepted and leaves this state at its defaults.
    ChartPageState s;
    ChartWindow read;
    bool good = true;
    // Reads a required number. A missing or malformed one leaves out as it was and clears good,
    // which stays false from then on and makes the whole file count as damaged.
    auto num = [&](const QXmlStreamAttributes& a, const char* name, double& out) {
        bool fine = false;
        const double v = a.value(QLatin1String(name)).toDouble(&fine);
        if (fine) out = v;
        good = good && fine;
    };
    // As num, for a colour text. Once good is false, no further colour is parsed.
    auto colour = [&](const QXmlStreamAttributes& a, const char* name, uint32_t& out) {
        good = good && readColour(a.value(QLatin1String(name)).toString(), out);
    };
    // Visits the children of the root and stops at its end tag. Each branch must consume its
    // element up to the end tag, or the next call would descend into that element instead of going
    // on to the one after it.
    while (good && xml.readNextStartElement()) {
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == QLatin1String("Chart")) {
            s.leftTitle = a.value(QLatin1String("leftTitle")).toString();
            s.leftFormat = a.value(QLatin1String("leftFormat")).toString().toStdString();
            s.bottomFormat = a.value(QLatin1String("bottomFormat")).toString().toStdString();
            num(a, "leftIncrement", s.leftIncrement);
            colour(a, "background", s.background);
            colour(a, "axis", s.axisColour);
            colour(a, "grid", s.gridColour);
            num(a, "leftMin", s.ranges.leftMin);
            num(a, "leftMax", s.ranges.leftMax);
            num(a, "bottomMin", s.ranges.bottomMin);
            num(a, "bottomMax", s.ranges.bottomMax);
            // The flags are not required, and their tests differ on purpose of the default:
            // without the attribute automatic scaling is off, while the legend, like a series
            // below, is shown.
            s.autoScale = a.value(QLatin1String("autoScale")) == QLatin1String("1");
            s.legendVisible = a.value(QLatin1String("legend")) != QLatin1String("0");
            xml.skipCurrentElement();
        } else if (xml.name() == QLatin1String("Series")) {
            uint32_t seriesColour = 0;
            colour(a, "colour", seriesColour);
            ChartSeries& series = read.addSeries(
                a.value(QLatin1String("title")).toString().toStdString(), seriesColour);
            s.seriesVisible.push_back(a.value(QLatin1String("visible")) != QLatin1String("0"));
            // This loop reads up to and including the end tag of Series, so no skipCurrentElement
            // follows it.
            while (good && xml.readNextStartElement()) {
                if (xml.name() != QLatin1String("Point")) {
                    xml.skipCurrentElement();
                    continue;
                }
                const QXmlStreamAttributes pa = xml.attributes();
                double x = 0, y = 0;
                // A point without a Color attribute takes the colour of its series; one with a
                // malformed Color makes the file damaged.
                uint32_t c = seriesColour;
                num(pa, "X", x);
                num(pa, "Y", y);
                if (pa.hasAttribute(QLatin1String("Color"))) colour(pa, "Color", c);
                series.append(x, y, c);
                xml.skipCurrentElement();
            }
        } else {
            // Unknown elements are passed over with all their content, so additions of that kind
            // do not stop a file from loading.
            xml.skipCurrentElement();
        }
    }
    // readNextStartElement returns false at an end tag and on broken XML alike; hasError tells a
    // finished file from one that is malformed or cut short.
    if (!good || xml.hasError()) {
        error = damaged(path);
        return false;
    }
    chart.series = std::move(read.series);
    state = std::move(s);
    return true;
}

// Merges the series by time. Each row takes the smallest X among the next points of all series,
// and each series whose next point has that X fills its cell and moves on. With A at 1, 1, 2 and B
// at 1, 3 the rows are 1 (A and B), 1 (A), 2 (A), 3 (B). The points of each series must be in
// ascending X for the rows to come out in time order.
bool writeCsvFile(const QString& path, const ChartWindow& chart, QString& error) {
    QSaveFile file(path);
    if (!openForWrite(file, error)) return false;
    // A quote inside a title is doubled, so a"b becomes "a""b", and a comma or line break in a
    // title stays within its cell.
    auto quoted = [](const std::string& text) {
        std::string q = "\"";
        for (char c : text) q += c == '"' ? std::string("\"\"") : std::string(1, c);
        return q + "\"";
    };
    std::string out = "Time";
    for (const auto& s : chart.series) out += "," + quoted(s->title());
    out += "\r\n";
    // For each series, the index of its first point not yet written.
    std::vector<size_t> next(chart.series.size(), 0);
    for (;;) {
        // Infinity stands for no point left: if no series lowers it, all points are written and
        // the loop ends.
        double t = std::numeric_limits<double>::infinity();
        for (size_t i = 0; i < chart.series.size(); ++i)
            if (next[i] < chart.series[i]->size()) t = std::min(t, chart.series[i]->x(next[i]));
        if (t == std::numeric_limits<double>::infinity()) break;
        out += formatDateTimePicture(t, "yyyy-mm-dd'T'hh:nn:ss.zzz");
        for (size_t i = 0; i < chart.series.size(); ++i) {
            out += ',';
            const ChartSeries& s = *chart.series[i];
            // Comparing doubles with == is exact here, because t is a copy of one of these very
            // values. The index moves on only when the cell is written, so a second point at the
            // same time waits for the next row.
            if (next[i] < s.size() && s.x(next[i]) == t) {
                char buf[32];
                std::snprintf(buf, sizeof buf, "%.15g", s.y(next[i]++));
                out += buf;
            }
        }
        out += "\r\n";
        // Rows are gathered and written about one mebibyte at a time, so memory use does not grow
        // with the length of the export.
        if (out.size() > (1 << 20)) {
            file.write(out.data(), qint64(out.size()));
            out.clear();
        }
    }
    file.write(out.data(), qint64(out.size()));
    return commit(file, error);
}

}  // namespace tessarin
