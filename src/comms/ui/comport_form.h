#pragma once
#include <QDialog>
#include <memory>
#include <string>
#include <vector>

namespace Ui {
class TComportForm;
}

namespace tessarin {

class ChannelManager;

// The serial settings of one port: applied to its polling thread at once and stored in the
// device file. Created hidden once; closing hides it.
class TComportForm : public QDialog {
    Q_OBJECT
public:
    explicit TComportForm(ChannelManager& manager, QWidget* parent = nullptr);
    ~TComportForm() override;

    // The wizard's "Configure": the port's device is made when it has none yet.
    void ConfigureBtnClick(const QString& port);

public slots:
    void ComboComPortChange();
    void Button1Click();
    void Button2Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillFrom(int device);
    void showBaudRates(const std::vector<std::string>& rates);

    std::unique_ptr<Ui::TComportForm> ui_;
    ChannelManager& manager_;
};

}  // namespace tessarin
