// The chart window and the Charts page on a dark desktop (Fusion, dark colours): the toolbar
// icons take the light ink and keep the dark one on light buttons, following the palette.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include "acquisition/date_time.h"
#include "charts/text_contrast.h"
#include "charts/ui/chart_view.h"
#include "charts/ui/charts_page.h"
#include "charts/ui/graph_form.h"
#include "charts/ui/palette_icons.h"
#include "charts/ui/series_plottable.h"
#include "support/support.h"

namespace tessarin {
namespace {

// setColor without a colour group sets the active, inactive and disabled groups alike, so a
// disabled button has the same dark face as an enabled one.
QPalette darkPalette() {
    QPalette p;
    const QColor window(45, 45, 45), base(30, 30, 30), text(220, 220, 220);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(53, 53, 53));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::black);
    return p;
}

class ChartDarkPalette : public ::testing::Test {
protected:
    void SetUp() override {
        // Style and palette belong to the whole application, so both are noted before they change.
        // Only the style's name is kept, because setStyle deletes the style object it replaces;
        // TearDown creates a new one from that name.
        styleName_ = QApplication::style()->name();
        palette_ = QApplication::palette();
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        QApplication::setPalette(darkPalette());
    }
    void TearDown() override {
        QApplication::setStyle(QStyleFactory::create(styleName_));
        QApplication::setPalette(palette_);
    }

    QString styleName_;
    QPalette palette_;
};

// Pixels of each ink in the icons of every button under root that has one.
struct Inks {
    int buttons = 0;
    int dark = 0;
    int light = 0;
};

// Each icon is rendered on its own at the button's icon size rather than grabbed from the screen,
// so the button's face adds no pixels. findChildren goes through all levels and includes hidden
// buttons.
Inks inksOf(QWidget* root) {
    Inks n;
    const QRgb dark = colourFromBgr(kIconInk).rgb();
    const QRgb light = colourFromBgr(kIconInkLight).rgb();
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
        if (b->icon().isNull()) continue;
        ++n.buttons;
        // ARGB32 is not premultiplied by alpha, so a half-transparent edge pixel still carries its
        // ink's colour values.
        const QImage image =
            b->icon().pixmap(b->iconSize()).toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                n.dark += isInk(p, dark);
                n.light += isInk(p, light);
            }
    }
    return n;
}

TEST_F(ChartDarkPalette, ToolbarIconsStandOutFromDarkAndLightButtons) {
    SeriesStore store;
    ASSERT_TRUE(store.createChannelSeries(0, 3, "Boiler", 0x00FFFF, true));
    const double t0 = makeDateTime(2026, 12, 21, 10, 0, 0);
    // Date-times count in days, hence the division by 86400: samples lie 0.07 s apart, 200 of them
    // span 13.93 s, and their values cycle from 0 to 16.
    for (int i = 0; i < 200; ++i)
        store.appendSample(0, 3, t0 + i * 0.07 / 86400, std::to_string(i % 17));
    // Inside a window, as the program shows them.
    QWidget window;
    window.resize(900, 1000);
    TGraphForm form(store.window(0, 3), 0, 3, "Boiler", "Temperature", &window);
    form.setGeometry(0, 0, 700, 400);
    test::TempDir dir;
    ChartsPage page(dir.str() + "/conf.ini", dir.str() + "/Log/", '.', &window);
    page.setGeometry(0, 420, 900, 560);
    window.show();
    form.chart()->refresh();
    if (qEnvironmentVariableIsSet("TESSARIN_UI_SHOTS")) {
        form.grab().save("/tmp/charts-dark-graph-form.png");
        page.grab().save("/tmp/charts-dark-page.png");
    }
    for (QWidget* root : {static_cast<QWidget*>(&form), static_cast<QWidget*>(&page)}) {
        SCOPED_TRACE(root->metaObject()->className());
        const uint32_t button = bgrFromColour(root->palette().color(QPalette::Button));
        // The light ink is the right expectation only where it contrasts with this button colour.
        ASSERT_GE(contrastRatio(kIconInkLight, button), 3);
        const Inks dark = inksOf(root);
        // A minimum count keeps the ink checks from passing on a root without icons; nine buttons
        // need more than 90 light pixels.
        EXPECT_GE(dark.buttons, 9);
        EXPECT_EQ(dark.dark, 0);
        EXPECT_GT(dark.light, dark.buttons * 10);
        // Light again, the icons are drawn as they were made; and dark once more.
        window.setPalette(QApplication::style()->standardPalette());
        // No events are processed in between, so the icons must have changed by the time
        // setPalette returns.
        const Inks light = inksOf(root);
        EXPECT_EQ(light.light, 0);
        // Equal counts mean the same shapes were drawn, only in the other ink.
        EXPECT_EQ(light.dark, dark.light);
        // This also restores the dark start that the next root's checks rely on, since both share
        // the window.
        window.setPalette(darkPalette());
        EXPECT_EQ(inksOf(root).light, dark.light);
    }
}

}  // namespace
}  // namespace tessarin
