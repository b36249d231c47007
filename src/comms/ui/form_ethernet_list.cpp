/*
 * Edits the address, port, protocol and merge gap of an Ethernet node. Both ways of opening the
 * dialog, for a new node and for an existing one, fill a NodeSettingsFields and pass it to
 * showFields. OK gathers the widgets into the same structure, and ConfirmNodeSettings decides what
 * happens to the device. A confirmed node is announced through the nodeConfirmed signal, and the
 * window is then hidden for later use.
 */
#include "comms/ui/form_ethernet_list.h"

#include "channels/channel_manager.h"
#include "comms/device_settings.h"
#include "comms/ui/merge_choice.h"
#include "comms/ui/protocol_choice.h"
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
    linkMergeGap(*ui_->MergeCheck, *ui_->MergeGap_SpinBox);
    connect(ui_->Button1, &QPushButton::clicked, this, &TFormEthernetList::Button1Click);
    connect(ui_->Button2, &QPushButton::clicked, this, &TFormEthernetList::Button2Click);
}

TFormEthernetList::~TFormEthernetList() = default;

void TFormEthernetList::showFields(const NodeSettingsFields& f) {
    // The boxes stand in the order of the address numbers, from the first to the fourth.
    // Button1Click uses the same order, so an address shown and confirmed unchanged comes back the
    // same.
    QLineEdit* const edits[4] = {ui_->Edit2, ui_->Edit3, ui_->Edit4, ui_->Edit5};
    for (int i = 0; i < 4; ++i) edits[i]->setText(QString::fromStdString(f.address[i]));
    ui_->Edit1->setText(QString::fromStdString(f.port));
    showProtocol({ui_->RadioRtu, ui_->RadioAscii, ui_->RadioModbusTcp}, f.protocol);
    showMergeGap(*ui_->MergeCheck, *ui_->MergeGap_SpinBox, f.mergeGap);
    // show() does nothing for a window that is already visible, so the two calls after it bring an
    // open dialog to the front and give it the focus.
    show();
    raise();
    activateWindow();
}

void TFormEthernetList::openForNewNode() {
    showFields(NewNodeFields());
}

void TFormEthernetList::openForNode(const QString& nodeText) {
    NodeSettingsFields f;
    // If the text is no node or no device can be made for it, the dialog stays as it is and no
    // message appears.
    if (NodeFieldsFor(manager_, nodeText.toStdString(), f)) showFields(f);
}

void TFormEthernetList::Button1Click() {
    NodeSettingsFields f;
    const QLineEdit* edits[4] = {ui_->Edit2, ui_->Edit3, ui_->Edit4, ui_->Edit5};
    for (int i = 0; i < 4; ++i) f.address[i] = edits[i]->text().toStdString();
    f.port = ui_->Edit1->text().toStdString();
    // The buttons are listed in the same order as in showFields, so that a position means the same
    // protocol both ways.
    f.protocol = checkedProtocol({ui_->RadioRtu, ui_->RadioAscii, ui_->RadioModbusTcp});
    f.mergeGap = chosenMergeGap(*ui_->MergeCheck, *ui_->MergeGap_SpinBox);
    const NodeConfirmation c = ConfirmNodeSettings(manager_, f);
    switch (c.result) {
        case NodeConfirmation::kNothing:
            // An empty field or an unchosen protocol leaves the window open without a message.
            return;
        case NodeConfirmation::kRefused:
            manager_.prompts().showMessage(c.message, "Error");
            return;
        case NodeConfirmation::kCreated:
        case NodeConfirmation::kUpdated:
            // The signal carries the address as typed and goes out before the window is hidden; by
            // then the device exists and has its settings, so a receiver can look it up.
            emit nodeConfirmed(QString::fromStdString(c.nodeText));
            break;
    }
    hide();
}

void TFormEthernetList::Button2Click() {
    hide();
}

}  // namespace tessarin
