#pragma once
#include <QColor>
#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

#include "charts/ui/error_report.h"

class QFrame;

namespace Ui {
class TManageChartForm;
}

namespace tessarin {

class ChartsPage;

// The Charts page's series (shown or hidden, colour, title; "Remove") and its three
// colours, which are applied and saved to "conf.ini" whenever a colour button was used,
// whether the colour dialog was confirmed or not.
class TManageChartForm : public QDialog {
    Q_OBJECT
public:
    // The colour dialog: the chosen colour, or nothing when cancelled.
    using ColourChooser = std::function<std::optional<QColor>(const QColor& initial)>;

    explicit TManageChartForm(ChartsPage* page, QWidget* parent = nullptr);
    ~TManageChartForm() override;

    void setColourChooser(ColourChooser chooser) { chooser_ = std::move(chooser); }
    void setErrorReport(ErrorReport report) { report_ = std::move(report); }
    // Fills the list and swatches from the page.
    void fillFromPage();

public slots:
    void RemoveClick();
    void BackgroundColorClick();
    void GridColorClick();
    void AxisColorClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void chooseInto(QFrame* swatch, QColor& colour);
    void applyAndSave();
    static void paintSwatch(QFrame* swatch, const QColor& colour);

    std::unique_ptr<Ui::TManageChartForm> ui_;
    ChartsPage* page_;
    ColourChooser chooser_;
    ErrorReport report_;
    QColor background_, grid_, axis_;
    bool filling_ = false;
};

}  // namespace tessarin
