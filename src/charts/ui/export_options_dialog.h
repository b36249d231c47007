#pragma once
#include <QDialog>
#include <memory>

namespace Ui {
class ExportOptionsDialog;
}

namespace tessarin {

// Size of an exported picture, and the JPEG quality.
class ExportOptionsDialog : public QDialog {
    Q_OBJECT
public:
    ExportOptionsDialog(QSize size, int quality, bool jpeg, QWidget* parent = nullptr);
    ~ExportOptionsDialog() override;
    QSize pictureSize() const;
    int quality() const;

private:
    std::unique_ptr<Ui::ExportOptionsDialog> ui_;
};

}  // namespace tessarin
