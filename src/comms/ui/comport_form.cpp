/*
 * Shows the serial settings of one port and hands them to the functions of device_settings when OK
 * is pressed. A port arrives either from ConfigureBtnClick or from the user's choice in the port
 * list; both make sure the port has a device and then load the fields from its thread through
 * fillFrom. The dialog keeps no copy of the settings: what the widgets show is what Button1Click
 * collects. Both buttons only hide the window, so the same object serves the next opening.
 */
#include "comms/ui/comport_form.h"

#include <QShowEvent>
#include <algorithm>

#include "acquisition/seri_thread.h"
#include "channels/channel_manager.h"
#include "charts/ui/caption_room.h"
#include "comms/device_settings.h"
#include "comms/ui/merge_choice.h"
#include "comms/ui/port_combo.h"
#include "comms/ui/protocol_choice.h"
#include "ui_comport_form.h"

namespace tessarin {

TComportForm::TComportForm(ChannelManager& manager, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint),
      ui_(std::make_unique<Ui::TComportForm>()),
      manager_(manager) {
    ui_->setupUi(this);
    setModal(false);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    keepCaptionInView(*this);
    // Before any port is chosen, the settings a new device starts with.
    showBaudRates(OfferedBaudRates(manager_, std::string()));
    ui_->Baud_ComboBox->setCurrentText("9600");
    ui_->ByteSize_ComboBox->setCurrentText("8");
    ui_->RadioRtu->setChecked(true);
    linkMergeGap(*ui_->MergeCheck, *ui_->MergeGap_SpinBox);
    showMergeGap(*ui_->MergeCheck, *ui_->MergeGap_SpinBox, kNewDeviceMergeGap);
    // This signal is sent when the user picks an entry and not when code changes the selection, so
    // the showPort calls here do not run ComboComPortChange.
    connect(ui_->ComboComPort, &QComboBox::textActivated, this, &TComportForm::ComboComPortChange);
    connect(ui_->Button1, &QPushButton::clicked, this, &TComportForm::Button1Click);
    connect(ui_->Button2, &QPushButton::clicked, this, &TComportForm::Button2Click);
}

TComportForm::~TComportForm() = default;

void TComportForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Only a show() by the program refreshes the list of ports.
    if (event->spontaneous()) return;
    // The chosen port is read before the list is rebuilt and selected again afterwards, so that a
    // refresh does not change the user's choice.
    const QString kept = chosenPort(*ui_->ComboComPort);
    showPortChoices(*ui_->ComboComPort, manager_.portList());
    showPort(*ui_->ComboComPort, kept);
}

void TComportForm::showBaudRates(const std::vector<std::string>& rates) {
    // Clearing drops the shown rate too, and the first entry added becomes the current one. Both
    // callers therefore set the rate text after this call.
    ui_->Baud_ComboBox->clear();
    for (const std::string& r : rates) ui_->Baud_ComboBox->addItem(QString::fromStdString(r));
}

void TComportForm::fillFrom(int d) {
    const SerialSettingsFields f = SerialFieldsOf(manager_.thread(d), manager_.deviceKey(d));
    showBaudRates(OfferedBaudRates(manager_, manager_.deviceKey(d)));
    // Set as free text because a device's rate need not be in the list: 14400 is not among the
    // rates offered, yet it has to be shown and stored unchanged.
    ui_->Baud_ComboBox->setEditText(QString::fromStdString(f.baudRate));
    ui_->ByteSize_ComboBox->setEditText(QString::fromStdString(f.byteSize));
    ui_->Parity_ComboBox->setCurrentIndex(f.parity);
    ui_->StopBits_ComboBox->setCurrentIndex(f.stopBits);
    showProtocol({ui_->RadioRtu, ui_->RadioAscii}, f.protocol);
    showMergeGap(*ui_->MergeCheck, *ui_->MergeGap_SpinBox, f.mergeGap);
}

void TComportForm::ConfigureBtnClick(const QString& port) {
    if (port.isEmpty()) return;
    std::string message;
    const int d = SerialDeviceFor(manager_, port.toStdString(), message);
    // The port is settled before the window is touched, so a failure shows its message without
    // opening the dialog or altering its fields.
    if (d < 0) {
        manager_.prompts().showMessage(message, "Error");
        return;
    }
    showPort(*ui_->ComboComPort, port);
    setWindowTitle(port + tr(" Properties"));
    fillFrom(d);
    show();
    // show() runs showEvent, which rebuilds the port list, so the port is selected a second time.
    // The first selection gives showEvent the right port to keep.
    showPort(*ui_->ComboComPort, port);
    raise();
    activateWindow();
}

void TComportForm::ComboComPortChange() {
    const QString port = chosenPort(*ui_->ComboComPort);
    if (port.isEmpty()) return;
    std::string message;
    const int d = SerialDeviceFor(manager_, port.toStdString(), message);
    if (d < 0) {
        // A port that has no device and is in use gets the wording of this dialog; any other
        // failure, such as a full device table, shows the message from SerialDeviceFor.
        manager_.prompts().showMessage(
            manager_.findDevice(port.toStdString()) < 0 && !manager_.portIsFree(port.toStdString())
                ? port.toStdString() + " is using by another application!"
                : message,
            "Error");
        return;
    }
    fillFrom(d);
}

void TComportForm::Button1Click() {
    SerialSettingsFields f;
    f.port = chosenPort(*ui_->ComboComPort).toStdString();
    f.baudRate = ui_->Baud_ComboBox->currentText().toStdString();
    f.byteSize = ui_->ByteSize_ComboBox->currentText().toStdString();
    f.parity = ui_->Parity_ComboBox->currentIndex();
    f.stopBits = ui_->StopBits_ComboBox->currentIndex();
    // A negative result means that no button is checked; it becomes 0, Modbus RTU, because the
    // serial settings have no state for an unchosen protocol.
    f.protocol = std::max(0, checkedProtocol({ui_->RadioRtu, ui_->RadioAscii}));
    f.mergeGap = chosenMergeGap(*ui_->MergeCheck, *ui_->MergeGap_SpinBox);
    // On an error the window stays open with the typed texts, so the user can correct them and
    // press OK again.
    if (const std::string error = ApplySerialSettings(manager_, f); !error.empty()) {
        manager_.prompts().showMessage(error, "Error");
        return;
    }
    hide();
}

void TComportForm::Button2Click() {
    hide();
}

}  // namespace tessarin
