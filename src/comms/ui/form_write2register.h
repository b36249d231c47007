#pragma once
#include <QColor>
#include <QDialog>
#include <memory>

namespace Ui {
class TFormWrite2Register;
}

namespace tessarin {

class ChannelManager;
struct WriteRegisterFields;
struct RegisterWriteOutcome;

// "Write Single Register": writes one holding register through one of the program's
// devices and shows the outcome as a lamp. Created hidden once; closing hides it.
class TFormWrite2Register : public QDialog {
    Q_OBJECT
public:
    explicit TFormWrite2Register(ChannelManager& manager, QWidget* parent = nullptr);
    ~TFormWrite2Register() override;

    // Shows the dialog for a channel: its slave id, its device and that device's protocol.
    void openForChannel(int deviceIndex, int slotIndex);
    // The same for the channel the wizard shows.
    void openForWizard();
    // The lamp's colour: white before a write, green after an acknowledged one, yellow after
    // one acknowledged with a warning (it reads back another value, or the read-back was
    // refused), red after a failed one. The text beside it says what happened.
    QColor lampColour() const { return lamp_; }
    QString outcomeText() const;

public slots:
    void ButtonWriteValueClick();
    void EditAddressChange();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setLamp(const QColor& colour, const QString& text = {});
    void showOutcome(const RegisterWriteOutcome& outcome);
    void openWith(const WriteRegisterFields& fields);

    std::unique_ptr<Ui::TFormWrite2Register> ui_;
    ChannelManager& manager_;
    QColor lamp_{Qt::white};
    bool writing_ = false;
};

}  // namespace tessarin
