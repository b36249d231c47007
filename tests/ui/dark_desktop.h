#pragma once
// The look of a dark desktop (the Fusion style with a dark palette) while this lives; the
// application's previous style and palette come back after.
#include <QPalette>
#include <QString>

namespace tessarin::test {

QPalette darkPalette();
// WCAG contrast ratio of two colours: 1 (none) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);

class DarkDesktop {
public:
    DarkDesktop();
    ~DarkDesktop();
    DarkDesktop(const DarkDesktop&) = delete;
    DarkDesktop& operator=(const DarkDesktop&) = delete;

private:
    QString styleName_;
    QPalette palette_;
};

}  // namespace tessarin::test
