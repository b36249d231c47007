// The viewer program as a script would run it: no screen, an exit code and a message.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>

#include "support/support.h"

namespace tessarin {
namespace {

struct ViewerRun {
    int code;
    QString errors;
};

// Runs the built viewer as its own process and blocks until it ends, for at most 60 seconds. The
// exit code and the text on standard error are what the test judges; standard output is not read.
ViewerRun viewer(const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");  // it must choose offscreen by itself
    env.remove("DISPLAY");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TESSARIN_BINARY_DIR "/tessarin-chart-viewer"), args);
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardError())};
}

TEST(ChartViewer, ExportsWithoutAScreenAndFailsClearly) {
    test::TempDir dir;
    const std::string log = dir.str() + "/A_1.txt";
    // Three header lines, then two records one second apart: 0.0000115741 of a day is 1/86400.
    test::writeFile(log, "A\r\nT\r\n1\r\n1;46000.0000000000;1.5\r\n2;46000.0000115741;2.5\r\n");
    const QString out = QString::fromStdString(dir.str() + "/a.png");
    ViewerRun r = viewer({"--export", out, QString::fromStdString(log), "--size", "500x300"});
    EXPECT_EQ(r.code, 0) << r.errors.toStdString();
    // A file that is absent or unreadable gives a null image of size 0 x 0, so this also proves
    // that the picture was written.
    EXPECT_EQ(QImage(out).size(), QSize(500, 300));

    const struct {
        QStringList args;
        const char* says;
    } bad[] = {
        {{"--export", QString::fromStdString(dir.str() + "/a.gif"), QString::fromStdString(log)},
         "unknown export format"},
        {{"--export", out, QString::fromStdString(dir.str() + "/missing.txt")}, "cannot read"},
        {{"--export", QString::fromStdString(dir.str() + "/no/such/a.png"),
          QString::fromStdString(log)},
         "Cannot write"},
        {{"--export", out, QString::fromStdString(log), "--quality", "0"}, "--quality"},
    };
    // Each case breaks one thing in an otherwise valid call: the suffix, the log, the target
    // folder or the quality. All must end with code 1.
    for (const auto& c : bad) {
        r = viewer(c.args);
        EXPECT_EQ(r.code, 1) << c.says;
        EXPECT_TRUE(r.errors.contains(c.says)) << r.errors.toStdString();
    }
}

}  // namespace
}  // namespace tessarin
