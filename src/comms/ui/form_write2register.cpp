/*
 * Lets the user write one register through a chosen device and reports the result as a coloured
 * lamp with a text beside it. Opening shows the dialog first, which empties the fields, and only
 * then fills in the slave id, device and protocol of a channel or of the wizard. The write button
 * gathers the fields, checks them, runs the write while the dialog is disabled, and turns the
 * outcome into lamp and text. The three edit boxes share one key filter, and Enter in them takes
 * the same path as the button.
 */
#include "comms/ui/form_write2register.h"

#include <QApplication>
#include <QKeyEvent>
#include <QShowEvent>
#include <algorithm>

#include "channels/channel_manager.h"
#include "channels/ui/combo_box_accessible.h"
#include "comms/register_write.h"
#include "comms/ui/protocol_choice.h"
#include "config/whole_number.h"
#include "ui_form_write2register.h"

namespace tessarin {

TFormWrite2Register::TFormWrite2Register(ChannelManager& manager, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint),
      ui_(std::make_unique<Ui::TFormWrite2Register>()),
      manager_(manager) {
    installComboBoxAccessible();
    ui_->setupUi(this);
    setModal(false);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // The filter sits on the three edits only, so the device list still takes free typing.
    for (QWidget* edit : {ui_->EditSlaveId, ui_->EditAddress, ui_->EditValue})
        edit->installEventFilter(this);
    connect(ui_->ButtonWriteValue, &QPushButton::clicked, this,
            &TFormWrite2Register::ButtonWriteValueClick);
    connect(ui_->EditAddress, &QLineEdit::textChanged, this,
            &TFormWrite2Register::EditAddressChange);
    // Comes after setupUi, since setLamp writes to widgets that do not exist before it.
    setLamp(Qt::white);
}

TFormWrite2Register::~TFormWrite2Register() = default;

// Lamp colour, drawn shape, accessible descriptions and text change together here, so lampColour()
// and outcomeText() agree with the screen. An empty text hides the label, and the state then
// serves as its description.
void TFormWrite2Register::setLamp(const QColor& colour, const QString& text) {
    lamp_ = colour;
    ui_->Shape1->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid #404040; "
                                              "border-radius: 10px;")
                                   .arg(colour.name()));
    const QString state = colour == Qt::white    ? tr("No write yet")
                          : colour == Qt::green  ? tr("Acknowledged")
                          : colour == Qt::yellow ? tr("Acknowledged with a warning")
                                                 : tr("Not acknowledged");
    ui_->Shape1->setAccessibleDescription(state);
    ui_->LabelOutcome->setText(text);
    ui_->LabelOutcome->setAccessibleDescription(text.isEmpty() ? state : text);
    ui_->LabelOutcome->setVisible(!text.isEmpty());
    layout()->activate();  // the dialog's fixed size follows the text's lines at once
}

// Green builds its own wording and leaves outcome.text out; yellow and red show that text as it
// stands.
void TFormWrite2Register::showOutcome(const RegisterWriteOutcome& outcome) {
    const QString text = QString::fromStdString(outcome.text);
    if (outcome.acknowledged())
        setLamp(Qt::green, outcome.readBack
                               ? tr("Acknowledged and read back: %1").arg(outcome.readBackValue)
                               : tr("Acknowledged"));
    else if (outcome.warning())
        setLamp(Qt::yellow, text);
    else
        setLamp(Qt::red, text);
}

QString TFormWrite2Register::outcomeText() const {
    return ui_->LabelOutcome->text();
}

void TFormWrite2Register::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as restoring a minimised window;
    // returning here keeps the typed fields and the last lamp.
    if (event->spontaneous()) return;
    ui_->ComboComport->clear();
    for (int d = 0; d < manager_.deviceCount(); ++d)
        ui_->ComboComport->addItem(QString::fromStdString(manager_.deviceKey(d)));
    // Adding the first entry to an empty combo box selects it, so the text is cleared after the
    // loop to leave no device chosen.
    ui_->ComboComport->setEditText(QString());
    ui_->EditSlaveId->clear();
    ui_->EditAddress->clear();
    ui_->EditValue->clear();
    setLamp(Qt::white);
}

void TFormWrite2Register::openWith(const WriteRegisterFields& f) {
    // show() runs showEvent before it returns, and that clears the fields, so they must be filled
    // afterwards. A dialog already visible gets no show event: its address, value and lamp then
    // stay as they were.
    show();
    raise();
    activateWindow();
    ui_->EditSlaveId->setText(QString::fromStdString(f.slaveId));
    ui_->ComboComport->setEditText(QString::fromStdString(f.device));
    showProtocol({ui_->RadioRtu, ui_->RadioAscii, ui_->RadioModbusTcp}, f.protocol);
}

void TFormWrite2Register::openForChannel(int device, int slot) {
    const WriteRegisterFields f = WriteFieldsForChannel(manager_, device, slot);
    // Without a device for the slot the dialog stays as it is, hidden or open.
    if (!f.device.empty()) openWith(f);
}

void TFormWrite2Register::openForWizard() {
    openWith(WriteFieldsForWizard(manager_));
}

void TFormWrite2Register::EditAddressChange() {
    const int32_t offset = wholeNumberOr(ui_->EditAddress->text().toStdString(), 0);
    // The sum is 64-bit: offset 5 gives 40005, and an offset near the int32_t limit does not
    // overflow.
    const QString address = QString::number(40000LL + offset);
    ui_->Label5->setText(address);
    // A screen reader reads the name: the register itself, not only what the label is.
    ui_->Label5->setAccessibleName(tr("Address %1").arg(address));
    ui_->Label5->setAccessibleDescription(address);
}

// Digits and Backspace only, and Enter writes; a minus sign starts a negative value, and the
// keys that move the cursor or the focus keep working.
bool TFormWrite2Register::eventFilter(QObject* watched, QEvent* event) {
    // For the key presses below, true swallows the key and false hands it on to the edit.
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            ui_->ButtonWriteValue->click();
            return true;
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return false;
        case Qt::Key_Minus:
            // Only the value may be negative, so the slave id and the address swallow the minus.
            return watched != ui_->EditValue;
        default:
            return !(key->key() >= Qt::Key_0 && key->key() <= Qt::Key_9);
    }
}

void TFormWrite2Register::ButtonWriteValueClick() {
    // The callback passed to the write handles pending events, so this slot could be entered again
    // before the first write has ended.
    if (writing_) return;
    WriteRegisterFields fields;
    fields.device = ui_->ComboComport->currentText().toStdString();
    fields.slaveId = ui_->EditSlaveId->text().toStdString();
    fields.offset = ui_->EditAddress->text().toStdString();
    fields.value = ui_->EditValue->text().toStdString();
    // With no button checked checkedProtocol gives -1, which becomes 0, the RTU position.
    fields.protocol =
        std::max(0, checkedProtocol({ui_->RadioRtu, ui_->RadioAscii, ui_->RadioModbusTcp}));
    const WriteFieldCheck check = CheckWriteFields(fields);
    if (!check.ok) {
        if (!check.warning.empty()) manager_.prompts().showMessage(check.warning, "Warning");
        return;
    }
    // The device text can be typed freely; one the manager does not find ends the click with no
    // message and the lamp unchanged.
    if (manager_.findDevice(fields.device) < 0) return;

    const RegisterWrite write = RegisterWriteFrom(fields);

    // No input meanwhile, but the dialog repaints and the other windows keep drawing.
    writing_ = true;
    setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const RegisterWriteOutcome outcome = WriteSingleRegister(manager_, write, [] {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    QApplication::restoreOverrideCursor();
    setEnabled(true);
    writing_ = false;
    // Nothing was tried, so the lamp keeps showing the outcome of the write before.
    if (!outcome.attempted) {
        manager_.prompts().showMessage(outcome.text, "Warning");
        return;
    }
    showOutcome(outcome);
}

}  // namespace tessarin
