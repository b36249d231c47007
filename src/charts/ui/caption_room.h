#pragma once
#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLayout>
#include <QSpacerItem>
#include <QStyle>

namespace tessarin {

// The width a window's title bar needs for its caption: the caption in a bold title font,
// beside the window manager's buttons (about three of them, each a little wider than the
// text is high), measured in the window's own font so that it grows with the scale.
inline int captionRoom(const QWidget& window) {
    QFont title = window.font();
    title.setBold(true);
    const QFontMetrics m(title);
    return m.horizontalAdvance(window.windowTitle()) + 3 * (m.height() * 2) + 2 * m.height();
}

// A dialog sized by its layout (fixed size or not) is never narrower than its caption needs.
inline void keepCaptionInView(QDialog& dialog) {
    if (QLayout* layout = dialog.layout()) {
        const QMargins margins = layout->contentsMargins();
        layout->addItem(new QSpacerItem(captionRoom(dialog) - margins.left() - margins.right(), 0,
                                        QSizePolicy::Fixed, QSizePolicy::Minimum));
    }
}

}  // namespace tessarin
