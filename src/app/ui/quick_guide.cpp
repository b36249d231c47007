/*
 * Builds the list of paths where the guide may lie, picks the first that is a file, and supplies
 * the launcher that opens it through the desktop.
 */
#include "app/ui/quick_guide.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

// Set by the build from the install rule of the guide; this default matches GNU layouts.
#ifndef TESSARIN_GUIDE_FROM_BINDIR
#define TESSARIN_GUIDE_FROM_BINDIR "../share/doc/tessarin"
#endif

namespace tessarin {

// With the default macro, /opt/t/bin gives /opt/t/bin/QuickGuide.pdf, then
// /opt/t/share/doc/tessarin/QuickGuide.pdf; cleanPath() folds the ".." away.
QStringList quickGuidePlaces(const QString& programFolder) {
    const QString installed = QStringLiteral(TESSARIN_GUIDE_FROM_BINDIR);
    return {QDir::cleanPath(programFolder + "/" + kQuickGuideFile),
            QDir::cleanPath(programFolder + "/" + installed + "/" + kQuickGuideFile)};
}

QString findQuickGuide(const QString& programFolder) {
    // The order of the list decides; a folder with the guide's name is passed over.
    for (const QString& place : quickGuidePlaces(programFolder))
        if (QFileInfo(place).isFile()) return place;
    return {};
}

QuickGuideLauncher QuickGuideLauncher::forThisProgram() {
    return {QCoreApplication::applicationDirPath(),
            [](const QUrl& url) { return QDesktopServices::openUrl(url); }};
}

}  // namespace tessarin
