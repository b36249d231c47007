#include "comms/ui/form_ethernet_list.h"

#include "acquisition/node_address.h"
#include "acquisition/seri_thread.h"
#include "channels/channel_manager.h"
#include "comms/device_settings.h"
#include "ui_form_ethernet_list.h"

namespace tessarin {

TFormEthernetList::TFormEthernetList(ChannelManager& manager, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint),
      ui_(std::make_unique<Ui::TFormEthernetList>()),
      manager_(manager) {
    ui_->setupUi(this);
    setModal(false);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // Four equal boxes of three digits, however the grid stretches.
    for (QLineEdit* e : {ui_->Edit2, ui_->Edit3, ui_->Edit4, ui_->Edit5}) e->setFixedWidth(44);
    connect(ui_->Button1, &QPushButton::clicked, this, &TFormEthernetList::Button1Click);
    connect(ui_->Button2, &QPushButton::clicked, this, &TFormEthernetList::Button2Click);
}

TFormEthernetList::~TFormEthernetList() = default;

void TFormEthernetList::openForNewNode() {
    for (QLineEdit* e : {ui_->Edit2, ui_->Edit3, ui_->Edit4, ui_->Edit5, ui_->Edit1}) e->clear();
    ui_->RadioRtu->setChecked(true);
    show();
    raise();
    activateWindow();
}

void TFormEthernetList::openForNode(const QString& nodeText) {
    NodeAddress a;
    if (nodeText.isEmpty() || !parseNodeAddress(nodeText.toStdString(), a)) return;
    int d = manager_.findDevice(nodeDeviceKey(a));
    if (d < 0) d = manager_.AddNodeDevice(nodeDeviceKey(a), 0);
    if (d < 0) return;
    ui_->Edit2->setText(QString::number(a.a));
    ui_->Edit3->setText(QString::number(a.b));
    ui_->Edit4->setText(QString::number(a.c));
    ui_->Edit5->setText(QString::number(a.d));
    ui_->Edit1->setText(QString::number(a.port));
    (manager_.thread(d).GetProtocol() == kProtocolAscii ? ui_->RadioAscii : ui_->RadioRtu)
        ->setChecked(true);
    show();
    raise();
    activateWindow();
}

void TFormEthernetList::Button1Click() {
    NodeSettingsFields f;
    const QLineEdit* edits[4] = {ui_->Edit2, ui_->Edit3, ui_->Edit4, ui_->Edit5};
    for (int i = 0; i < 4; ++i) f.address[i] = edits[i]->text().toStdString();
    f.port = ui_->Edit1->text().toStdString();
    f.protocol = ui_->RadioRtu->isChecked() ? 0 : ui_->RadioAscii->isChecked() ? 1 : -1;
    const NodeConfirmation c = ConfirmNodeSettings(manager_, f);
    switch (c.result) {
        case NodeConfirmation::kNothing:
            return;
        case NodeConfirmation::kRefused:
            manager_.prompts().showMessage(c.message, "Error");
            return;
        case NodeConfirmation::kCreated:
            emit nodeAdded(QString::fromStdString(c.nodeText));
            break;
        case NodeConfirmation::kUpdated:
            break;
    }
    hide();
}

void TFormEthernetList::Button2Click() {
    hide();
}

}  // namespace tessarin
