/*
 * Lets the user set picture size and quality: the constructor fills the spin boxes, and the caller
 * reads them back after exec() is accepted.
 */
#include "charts/ui/export_options_dialog.h"

#include "charts/ui/caption_room.h"
#include "ui_export_options_dialog.h"

namespace tessarin {

ExportOptionsDialog::ExportOptionsDialog(QSize size, int quality, bool jpeg, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::ExportOptionsDialog>()) {
    ui_->setupUi(this);
    ui_->WidthSpin->setValue(size.width());
    ui_->HeightSpin->setValue(size.height());
    ui_->QualitySpin->setValue(quality);
    // Hidden for other formats, the box still holds its value, so quality() works either way.
    ui_->QualitySpin->setVisible(jpeg);
    ui_->QualityLabel->setVisible(jpeg);
    keepCaptionInView(*this);
}

ExportOptionsDialog::~ExportOptionsDialog() = default;

QSize ExportOptionsDialog::pictureSize() const {
    return {ui_->WidthSpin->value(), ui_->HeightSpin->value()};
}

int ExportOptionsDialog::quality() const {
    return ui_->QualitySpin->value();
}

}  // namespace tessarin
