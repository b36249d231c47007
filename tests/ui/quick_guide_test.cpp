// The Quick Guide: the PDF printed by the build, its install rule, the tool that prints it,
// and Help > Quick Guide finding it (with the viewer replaced).
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "app/ui/main_form.h"
#include "app/ui/quick_guide.h"
#include "ui/program_rig.h"

namespace tessarin {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Checks the guide from its printed form to the menu that opens it. The PDF tests read the built
// file as raw bytes or through pdftotext, compare it with the Markdown source, run the install
// into a temporary prefix and run the printing tool on a broken guide. They need a finished build,
// since the file and the tool come from the build folder. The window test uses no real guide: it
// puts a temporary folder and a recording viewer into the main form and triggers the menu action.
const std::string kBuiltGuide = std::string(TESSARIN_BINARY_DIR) + "/QuickGuide.pdf";
const std::string kGuideSource = std::string(TESSARIN_SOURCE_DIR) + "/docs/guide/quick_guide.md";

// Counts matches that do not overlap; the iterators point into the text, which therefore has to
// outlive the call.
size_t count(const std::string& text, const std::regex& pattern) {
    return std::distance(std::sregex_iterator(text.begin(), text.end(), pattern),
                         std::sregex_iterator());
}

// What a viewer needs first: the cross-reference table at "startxref" and every object where
// the table says it is.
void expectConsistentCrossReferences(const std::string& pdf) {
    std::smatch m;
    // A failed ASSERT leaves this helper but not the test that called it, so the caller's later
    // checks still run.
    ASSERT_TRUE(std::regex_search(pdf, m, std::regex("startxref\\s+(\\d+)\\s+%%EOF\\s*$")));
    const size_t table = std::stoul(m[1]);
    ASSERT_EQ(pdf.compare(table, 4, "xref"), 0) << "startxref points at " << table;
    // Behind the word "xref" come the first object number and the number of entries; this one
    // section is what gets checked.
    std::istringstream in(pdf.substr(table + 4));
    size_t first = 0, entries = 0;
    in >> first >> entries;
    ASSERT_GT(entries, 10u);
    for (size_t i = 0; i < entries; ++i) {
        // An entry is a byte offset, a generation and a kind. With first = 0, the entry
        // "0000000015 00000 n" at i = 1 demands the text "1 0 obj" at byte 15.
        std::string offset, generation, kind;
        in >> offset >> generation >> kind;
        // Entries marked "f" are free numbers with no object behind them; entry 0 is one of these.
        if (kind != "n") continue;
        const std::string object = std::to_string(first + i) + " 0 obj";
        EXPECT_EQ(pdf.compare(std::stoul(offset), object.size(), object), 0) << object;
    }
}

TEST(QuickGuidePdf, IsBuiltBesideTheProgramsAsAPdfAViewerCanOpenWithEveryPicture) {
    ASSERT_TRUE(fs::is_regular_file(kBuiltGuide));
    const std::string pdf = readFile(kBuiltGuide);
    EXPECT_EQ(pdf.rfind("%PDF-1.", 0), 0u);
    expectConsistentCrossReferences(pdf);

    // The lookahead leaves out /Type /Pages, the node of the page tree, which is not a page
    // itself.
    const size_t pages = count(pdf, std::regex("/Type\\s*/Page(?!s)"));
    EXPECT_GE(pages, 5u);
    EXPECT_LE(pages, 14u);
    std::smatch m;
    // [^>]* cannot run past the end of the dictionary, so the count belongs to the same object as
    // /Pages.
    ASSERT_TRUE(std::regex_search(pdf, m, std::regex("/Type\\s*/Pages[^>]*/Count\\s+(\\d+)")));
    EXPECT_EQ(std::stoul(m[1]), pages);

    // Every picture the Markdown names is drawn (a picture found by nobody leaves no image).
    const std::string markdown = readFile(kGuideSource);
    std::set<std::string> pictures;
    // Group 1 is the path between the parentheses: ![A window](images/a.png) gives images/a.png.
    // The set counts a picture used twice once.
    const std::regex picture("!\\[[^\\]]*\\]\\(([^)]+)\\)");
    for (auto it = std::sregex_iterator(markdown.begin(), markdown.end(), picture);
         it != std::sregex_iterator(); ++it)
        pictures.insert((*it)[1]);
    EXPECT_GE(pictures.size(), 8u);
    // At least, not exactly: a transparency mask is an image object in a PDF as well.
    EXPECT_GE(count(pdf, std::regex("/Subtype\\s*/Image")), pictures.size());

    // The program (built into the same folder as these tests) finds exactly this file.
    EXPECT_EQ(findQuickGuide(QCoreApplication::applicationDirPath()).toStdString(),
              fs::canonical(kBuiltGuide).string());
}

TEST(QuickGuidePdf, HoldsTheTitleAndEverySectionOfTheGuideAsText) {
    // Qt compresses the page text; poppler reads it back where it is installed.
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (pdftotext.isEmpty()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QProcess p;
    p.start(pdftotext, {QString::fromStdString(kBuiltGuide), "-"});
    ASSERT_TRUE(p.waitForFinished(20000));
    // Runs of white space become one blank, so a heading that wraps over two lines of the page is
    // still found.
    const QString text = QString::fromUtf8(p.readAllStandardOutput()).simplified();
    const QString markdown = QString::fromStdString(readFile(kGuideSource));
    // Headings of levels one to three are looked for; with MultilineOption ^ and $ match at every
    // line.
    const QRegularExpression heading("^#{1,3} (.+)$", QRegularExpression::MultilineOption);
    int headings = 0;
    for (auto it = heading.globalMatch(markdown); it.hasNext(); ++headings) {
        const QString title = it.next().captured(1).trimmed();
        EXPECT_TRUE(text.contains(title)) << title.toStdString();
    }
    // Without this, a pattern that matched no heading would let the loop pass unnoticed.
    EXPECT_GE(headings, 8);
}

TEST(QuickGuidePdf, InstallPutsTheGuideWhereTheInstalledProgramLooks) {
    TempDir prefix;
    QProcess p;
    p.start(TESSARIN_CMAKE_COMMAND, {"--install", TESSARIN_BINARY_DIR, "--prefix",
                                     QString::fromStdString(prefix.str()), "--component", "desktop"});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QString bin = QString::fromStdString(prefix.str() + "/bin");
    const QString found = findQuickGuide(bin);
    ASSERT_FALSE(found.isEmpty()) << "looked in " << quickGuidePlaces(bin).join(", ").toStdString();
    // Place 1 is the installed one; place 0, beside the program, must not be where the install put
    // it.
    EXPECT_EQ(found, quickGuidePlaces(bin).at(1));
    EXPECT_EQ(readFile(found.toStdString()), readFile(kBuiltGuide));
}

TEST(QuickGuidePdf, ThePrintingToolRefusesAGuideWhosePictureIsMissing) {
    TempDir dir;
    writeFile(dir.path() / "guide.md", "# Guide\n\n![A window](images/gone.png)\n");
    QProcess p;
    // setProcessEnvironment() replaces the whole environment, so the inherited one is copied and
    // then given the offscreen platform, which needs no display.
    p.setProcessEnvironment([] {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        return env;
    }());
    p.start(TESSARIN_BINARY_DIR "/tessarin-guide-pdf",
            {QString::fromStdString((dir.path() / "guide.md").string()),
             QString::fromStdString((dir.path() / "guide.pdf").string())});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_NE(p.exitCode(), 0);
    // The message has to carry the path as the Markdown writes it, so that the author of a guide
    // can find the line.
    EXPECT_TRUE(p.readAllStandardError().contains("images/gone.png"));
}

// Help > Quick Guide in the window: beside the program first, then the installed copy; no
// guide, or no viewer, is said in a warning.
TEST(QuickGuideWindow, HelpOpensTheGuideBesideTheProgramElseTheInstalledOneElseWarns) {
    ProgramRig rig;
    ASSERT_TRUE(rig.startSession());
    TMainForm& form = *rig.session().mainForm();
    // Checked before the folder is replaced below: by default the form looks beside the running
    // program.
    EXPECT_EQ(form.quickGuide().programFolder, QCoreApplication::applicationDirPath());

    TempDir tree;
    const QString bin = QString::fromStdString(tree.str() + "/bin");
    QDir().mkpath(bin);
    const QStringList places = quickGuidePlaces(bin);
    ASSERT_EQ(places.size(), 2);
    QStringList opened;
    // The viewer below captures this by reference, so changing it later changes the viewer's
    // answer without installing another one.
    bool viewerOpens = true;
    form.quickGuide() = {bin, [&](const QUrl& url) {
                             opened << url.toLocalFile();
                             return viewerOpens;
                         }};
    auto* help = form.findChild<QAction*>("QuickQuide1");
    ASSERT_NE(help, nullptr);
    // The header line is enough, since the replaced viewer records the path and does not open the
    // file.
    auto put = [](const QString& path) {
        QDir().mkpath(QFileInfo(path).path());
        writeFile(path.toStdString(), "%PDF-1.4\n");
    };

    help->trigger();  // none anywhere
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(rig.prompts.shown.size(), 1u);
    for (const QString& place : places)
        EXPECT_NE(rig.prompts.shown[0].find(place.toStdString()), std::string::npos);
    EXPECT_EQ(rig.prompts.shown[0].rfind("Warning: ", 0), 0u);

    // The installed copy comes first and opens alone. When the one beside the program is added,
    // both exist, and opening places[0] proves the order of preference.
    put(places[1]);
    help->trigger();
    put(places[0]);
    help->trigger();
    EXPECT_EQ(opened, QStringList({places[1], places[0]}));
    // Still the one warning from the first trigger: a guide that opened is not reported.
    EXPECT_EQ(rig.prompts.shown.size(), 1u);

    viewerOpens = false;
    help->trigger();
    ASSERT_EQ(rig.prompts.shown.size(), 2u);
    EXPECT_NE(rig.prompts.shown[1].find(places[0].toStdString()), std::string::npos);

    // Queued before close(), so that a question asked on closing finds its answer.
    rig.prompts.answers = {ShellPrompts::Answer::Ok};
    form.close();
}

}  // namespace
}  // namespace tessarin
