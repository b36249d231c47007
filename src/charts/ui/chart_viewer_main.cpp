// tessarin-chart-viewer: the Charts page on its own, to look at data logs and chart files,
// or to render them to a picture or data file without a window (for scripts and nightly
// reports).
#include <QApplication>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <cstdio>

#include "app/program_version.h"
#include "channels/program_paths.h"
#include "charts/ui/chart_export.h"
#include "charts/ui/chart_view.h"
#include "charts/ui/charts_page.h"

namespace {

// Goes to stdout for --help, and follows the message on stderr when parsing fails or an export has
// no input file. The defaults quoted here are set in Arguments and the quality limits are checked
// in parse, so they have to change together.
const char* kUsage =
    "Usage: tessarin-chart-viewer FILE...\n"
    "  or:  tessarin-chart-viewer --export OUT FILE... [--size WxH] [--quality Q]\n"
    "Shows data log files (.txt) and chart files (.tee, .xml) on the Charts page, or renders\n"
    "them to OUT without a window.\n"
    "\n"
    "  --export OUT  write OUT by its extension: .png, .bmp, .jpg, .pdf, .svg (picture),\n"
    "                .csv, .xml or .tee (data)\n"
    "  --size WxH    picture size in pixels (default 1024x600)\n"
    "  --quality Q   JPEG quality from 1 to 100 (default 90)\n"
    "  --help        print this text and exit\n"
    "  --version     print the version and exit\n";

// Returns the exit code 1, so that main can report and leave in one statement. The message is
// passed as an argument, not as the format, so a % in a file name prints as it is.
int fail(const QString& message) {
    std::fprintf(stderr, "tessarin-chart-viewer: %s\n", qPrintable(message));
    return 1;
}

struct Arguments {
    QString exportPath;
    QStringList files;
    QSize size{1024, 600};
    int quality = 90;
};

// Starts at 1 to skip the program name. Options and files may be mixed in any order; a repeated
// option replaces its earlier value, while files add up in the order given.
bool parse(const QStringList& args, Arguments& out, QString& error) {
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        // Moves i on to the value, so the loop does not read it again as an option or file. With
        // nothing left it returns an empty string.
        auto value = [&](const char* what) -> QString {
            if (i + 1 >= args.size()) {
                error = QStringLiteral("%1 needs %2").arg(a, what);
                return {};
            }
            return args[++i];
        };
        if (a == QLatin1String("--export")) {
            out.exportPath = value("an output file");
            if (out.exportPath.isEmpty()) return false;
        } else if (a == QLatin1String("--size")) {
            // At most five digits a side keeps toInt from overflowing. 800x600 gives 800 and 600;
            // 15x600 matches but fails the minimum below. A missing value does not match either,
            // and the message below then replaces the one set by value.
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$")).match(value("WxH"));
            if (!m.hasMatch() || m.captured(1).toInt() < 16 || m.captured(2).toInt() < 16) {
                error = QStringLiteral("--size wants WIDTHxHEIGHT in pixels, at least 16x16");
                return false;
            }
            out.size = QSize(m.captured(1).toInt(), m.captured(2).toInt());
        } else if (a == QLatin1String("--quality")) {
            bool ok = false;
            // An empty or non-numeric value leaves ok false, so it is refused just like 0 or 101.
            out.quality = value("1 to 100").toInt(&ok);
            if (!ok || out.quality < 1 || out.quality > 100) {
                error = QStringLiteral("--quality wants a number from 1 to 100");
                return false;
            }
        } else if (a.startsWith(QLatin1String("--"))) {
            error = QStringLiteral("unknown option %1").arg(a);
            return false;
        } else {
            out.files << a;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Answered before Qt starts, so they work without a screen.
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--version") {
            tessarin::printProgramVersion("tessarin-chart-viewer");
            return 0;
        }
    }
    // Looked up in the raw arguments because the platform variable has to be set before
    // QApplication is constructed, which is when Qt picks its platform plugin; parse runs only
    // after that.
    bool exporting = false;
    for (int i = 1; i < argc; ++i) exporting = exporting || QByteArray(argv[i]) == "--export";
    // Rendering needs no screen: a machine without one (or a nightly job) works the same.
    if (exporting && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessarin Chart Viewer"));

    Arguments args;
    QString error;
    if (!parse(QApplication::arguments(), args, error)) return fail(error + "\n" + kUsage);
    // Without --export an empty list is fine: the page simply opens with nothing imported.
    if (args.files.isEmpty() && exporting) return fail(QStringLiteral("no input file\n") + kUsage);
    if (exporting && tessarin::exportKindFor(args.exportPath) == tessarin::ExportKind::unknown)
        return fail(QStringLiteral("\"%1\": unknown export format; use .png, .bmp, .jpg, .pdf, "
                                   ".svg, .csv, .xml or .tee")
                        .arg(args.exportPath));
    // Checks the whole list before the page exists, so one bad name ends the run before anything
    // is imported.
    for (const QString& f : args.files) {
        if (!QFileInfo(f).isFile()) return fail(QStringLiteral("cannot read \"%1\"").arg(f));
        if (!f.contains(QLatin1String(".txt")) && !f.contains(QLatin1String(".tee")) &&
            !f.contains(QLatin1String(".xml")))
            return fail(QStringLiteral("\"%1\" is neither a data log (.txt) nor a chart file "
                                       "(.tee, .xml)")
                            .arg(f));
    }

    const tessarin::ProgramPaths paths =
        tessarin::ProgramPaths::under(tessarin::ProgramPaths::defaultProgramFolder());
    const QString point = QLocale().decimalPoint();
    // The page takes a single char, so a locale whose decimal point is longer falls back to a full
    // stop. A German locale gives a comma.
    const char separator = point.size() == 1 ? point.at(0).toLatin1() : '.';
    tessarin::ChartsPage page(paths.confFile, paths.logFolder, separator);
    bool failed = false;
    if (exporting)
        page.setErrorReport([&](const QString& title, const QString& text) {
            std::fprintf(stderr, "tessarin-chart-viewer: %s: %s\n", qPrintable(title),
                         qPrintable(text));
            // Stays set once an error has come in; a report titled with the translated word for
            // Warning is printed but does not stop the export.
            failed = failed || title != QObject::tr("Warning");
        });
    page.applyConfColours();
    // Waits after each file, so imports follow the command line order and failed is read only
    // after the last wait.
    for (const QString& f : args.files) {
        page.importFile(f);
        page.waitForImports();
    }
    if (!exporting) {
        page.setWindowTitle(QObject::tr("Tessarin Charts"));
        page.resize(1000, 640);
        page.show();
        return app.exec();
    }
    // One failed file is enough to write no output, even if the others loaded.
    if (failed) return 1;
    // The page is never shown on this path, so the chart is given the picture size directly as
    // well.
    page.resize(args.size);
    page.chart()->resize(args.size);
    if (!tessarin::exportChart(*page.chart(), args.exportPath, args.size, args.quality, error))
        return fail(error);
    return 0;
}
