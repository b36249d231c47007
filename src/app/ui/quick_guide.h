#pragma once
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace tessarin {

inline constexpr char kQuickGuideFile[] = "QuickGuide.pdf";

// Where Help > Quick Guide looks, in this order: beside the program (a build tree or a
// portable copy), then the installed documentation folder reached from the program's folder,
// so an installed tree keeps working wherever its prefix is moved.
QStringList quickGuidePlaces(const QString& programFolder);
// The first of those places that holds the guide, or empty.
QString findQuickGuide(const QString& programFolder);

// How the main window finds and opens the guide; tests swap both to watch it without a viewer.
struct QuickGuideLauncher {
    QString programFolder;                  // the running executable's folder
    std::function<bool(const QUrl&)> open;  // the desktop's default viewer
    static QuickGuideLauncher forThisProgram();
};

}  // namespace tessarin
