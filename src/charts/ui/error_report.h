#pragma once
#include <QString>
#include <functional>

namespace tessarin {

// How a window reports refused input: a message box without owner by default; tests put a
// recorder in its place.
using ErrorReport = std::function<void(const QString& title, const QString& text)>;
ErrorReport messageBoxReport();

// The charts' icons live in this library's resource file.
void initChartsResources();

}  // namespace tessarin
