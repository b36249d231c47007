/*
 * Shows the wizard fields held by ChannelManager and passes the user's actions to it. The channel
 * actions run through act(): writeFields copies the controls into the fields, the manager works on
 * them, and readFields and showState show the outcome. The two opening methods fill the lists
 * first, then the fields, and then have the manager set the state. Settings of ports and nodes and
 * the writing of registers are only requested by signals, for which the fields or the signal's
 * text carry the data.
 */
#include "channels/ui/add_new_device_form.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSet>
#include <QTabBar>
#include <algorithm>
#include <filesystem>

#include "acquisition/node_address.h"
#include "acquisition/reply_result.h"
#include "channels/channel_manager.h"
#include "channels/node_choices.h"
#include "channels/slot_fields.h"
#include "channels/ui/combo_box_accessible.h"
#include "channels/ui/log_folder_tree.h"
#include "comms/ui/port_combo.h"
#include "ui_add_new_device_form.h"

// Q_INIT_RESOURCE cannot be used inside a namespace, so this function stands outside. It registers
// the resources even when they are linked from a static library, where they could otherwise be
// missing.
static void initChannelsResourceFile() {
    Q_INIT_RESOURCE(channels_ui);
}

namespace tessarin {

namespace {

// Red is in the lowest byte and blue in the third: 0xFF8000 is red 0, green 128, blue 255. toBgr
// packs the same order again, and any transparency is lost there.
QColor fromBgr(uint32_t c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

uint32_t toBgr(const QColor& c) {
    return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16;
}

std::string text(const QString& s) {
    return s.toStdString();
}

QString qtext(const std::string& s) {
    return QString::fromStdString(s);
}

// A label's text as a name: without the padding and the colon that align the form.
QString nameOfLabel(const QString& label) {
    QString name = label;
    name.remove('&');
    // Trimmed first, so that a colon followed by padding is at the end and can be removed: "&Slave
    // ID  : " becomes "Slave ID".
    name = name.trimmed();
    if (name.endsWith(':')) name.chop(1);
    return name.simplified();
}

// The dialogs are held as functions, so setDialogs can put others in their place. They keep the
// plain `owner` pointer, which has to live as long as they do.
WizardDialogs qtDialogs(QWidget* owner) {
    WizardDialogs d;
    d.inputText = [owner](const QString& caption, const QString& prompt, QString& text) {
        bool ok = false;
        text = QInputDialog::getText(owner, caption, prompt, QLineEdit::Normal, QString(), &ok);
        return ok;
    };
    d.openChannelFile = [owner](const QString& folder) {
        return QFileDialog::getOpenFileName(owner, TAddNewDeviceForm::tr("Open From File"), folder,
                                            TAddNewDeviceForm::tr("Channel files (*.chn)"));
    };
    d.chooseColour = [owner](QColor& colour) {
        const QColor chosen = QColorDialog::getColor(colour, owner);
        // A cancelled dialog returns an invalid colour; the caller's colour then stays as it is.
        if (!chosen.isValid()) return false;
        colour = chosen;
        return true;
    };
    return d;
}

}  // namespace

TAddNewDeviceForm::TAddNewDeviceForm(ChannelManager& manager, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TAddNewDeviceForm>()), manager_(manager) {
    // Registered before setupUi builds the controls, so that images they use can be found.
    initChannelsResourceFile();
    installComboBoxAccessible();
    ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setModal(false);
    // The order channel, background, grid, axis is repeated in setupAccessibleNames,
    // setupColourButtons, showSwatches and chooseColour, which share the index. A change here has
    // to be made in all of them.
    swatches_[0] = ui_->ShapeChannel;
    swatches_[1] = ui_->ShapeBackground;
    swatches_[2] = ui_->ShapeGrid;
    swatches_[3] = ui_->ShapeAxis;
    // Created before setDialogs is called, because that passes the text prompt on to it. The form
    // as its parent deletes it.
    folders_ = new LogFolderTree(ui_->DirectoryListBox1, ui_->CreateNewFolderBtn,
                                 manager_.prompts(), this);
    setDialogs(qtDialogs(this));
    setupFilters();
    setupLabels();
    setupAccessibleNames();
    setupColourButtons();

    auto* transport = new QButtonGroup(this);
    transport->addButton(ui_->RadioSerial, 0);
    transport->addButton(ui_->RadioTcp, 1);
    // The checked state, not the click: a screen reader or a program sets it without one.
    connect(transport, &QButtonGroup::idToggled, this, [this] { RadioGroup1Click(); });

    connect(ui_->BPrevious, &QToolButton::clicked, this, &TAddNewDeviceForm::BPreviousClick);
    connect(ui_->BNext, &QToolButton::clicked, this, &TAddNewDeviceForm::BNextClick);
    connect(ui_->OpenDeviceFile, &QToolButton::clicked, this,
            &TAddNewDeviceForm::OpenDeviceFileClick);
    connect(ui_->SaveDevice2File, &QToolButton::clicked, this,
            &TAddNewDeviceForm::SaveDevice2FileClick);
    connect(ui_->AddChannel, &QToolButton::clicked, this, &TAddNewDeviceForm::AddChannelClick);
    connect(ui_->StopChannel, &QToolButton::clicked, this, &TAddNewDeviceForm::StopChannelClick);
    connect(ui_->DeleteChannel, &QToolButton::clicked, this,
            &TAddNewDeviceForm::DeleteChannelClick);
    connect(ui_->Button5, &QPushButton::clicked, this, &TAddNewDeviceForm::Button5Click);
    connect(ui_->Button6, &QPushButton::clicked, this, &TAddNewDeviceForm::Button6Click);
    connect(ui_->WriteRegister, &QToolButton::clicked, this,
            &TAddNewDeviceForm::WriteRegisterClick);
    connect(ui_->ConfigureBtn, &QPushButton::clicked, this, &TAddNewDeviceForm::ConfigureBtnClick);
    connect(ui_->IOType_ComboBox, &QComboBox::currentIndexChanged, this,
            &TAddNewDeviceForm::IOTypeChange);
    ui_->ListViewChannels->header()->setStretchLastSection(true);
    ui_->PageControl1->setCurrentIndex(0);
}

// Defined here, where the generated header makes Ui::TAddNewDeviceForm complete; the unique_ptr
// could not delete it otherwise.
TAddNewDeviceForm::~TAddNewDeviceForm() = default;

void TAddNewDeviceForm::setDialogs(WizardDialogs dialogs) {
    dialogs_ = std::move(dialogs);
    // The folder tree keeps a prompt of its own, so it has to be told as well; otherwise it would
    // go on using the old one.
    folders_->setInputText(dialogs_.inputText);
}

// --- set-up ---

void TAddNewDeviceForm::setupFilters() {
    // Typed characters outside a field's filter are dropped; the user's decimal separator and
    // the other one are both typed as they are.
    const QRegularExpression noSemicolon("[^;]*");
    // These patterns limit the characters, not the form of a number: "1..2" can be typed as an
    // interval and is left to the check of the fields.
    const QRegularExpression digits("[0-9]*");
    const QRegularExpression interval("[0-9.,]*");
    const QRegularExpression scale("[-+0-9.,eE]*");
    ui_->ChannelName_Edit->setValidator(new QRegularExpressionValidator(noSemicolon, this));
    ui_->GroupNamesCombo->lineEdit()->setValidator(
        new QRegularExpressionValidator(noSemicolon, this));
    // Enter in the box adds no entry to the list; the entries come from fillGroupList alone.
    ui_->GroupNamesCombo->setInsertPolicy(QComboBox::NoInsert);
    ui_->ReadInterval_Edit->setValidator(new QRegularExpressionValidator(interval, this));
    for (QLineEdit* e : {ui_->ScaleFactor_Edit, ui_->ScaleOffset_Edit})
        e->setValidator(new QRegularExpressionValidator(scale, this));
    for (QLineEdit* e : {ui_->ResponseTime_Edit, ui_->TimeOut_Edit, ui_->SlaveID_Edit,
                         ui_->Offset_Edit, ui_->EditFileInterval, ui_->EditFolderInterval})
        e->setValidator(new QRegularExpressionValidator(digits, this));
}

void TAddNewDeviceForm::setupLabels() {
    // The field labels were padded with spaces to line their colons up in one font; right
    // aligned without the padding, they line up in any font and at any scale.
    for (QLabel* label : findChildren<QLabel*>()) {
        // A label with a buddy belongs to a field; the other labels keep their text and alignment.
        if (!label->buddy() || label == ui_->LabelObserve) continue;
        label->setText(label->text().simplified());
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
}

// Goes from the general to the particular, and later steps replace earlier names: labels name
// their fields, tool tips name the tool buttons, captions fill in where a name is still empty, and
// the fixed names come last. Moving the fixed names up would let the loops overwrite some of them.
void TAddNewDeviceForm::setupAccessibleNames() {
    for (QLabel* label : findChildren<QLabel*>())
        if (QWidget* buddy = label->buddy()) buddy->setAccessibleName(nameOfLabel(label->text()));
    // The focus of an editable combo box is in its line edit, which needs the name too. It is
    // copied after the loop above has named the box.
    ui_->GroupNamesCombo->lineEdit()->setAccessibleName(ui_->GroupNamesCombo->accessibleName());
    for (QToolButton* b : findChildren<QToolButton*>()) b->setAccessibleName(b->toolTip());
    // The page tabs' own scroll buttons, shown when the tabs do not fit.
    for (QToolButton* b : ui_->PageControl1->tabBar()->findChildren<QToolButton*>())
        b->setAccessibleName(b->objectName() == "ScrollLeftButton" ? tr("Scroll the pages left")
                                                                   : tr("Scroll the pages right"));
    for (QAbstractButton* b : findChildren<QAbstractButton*>())
        if (b->accessibleName().isEmpty()) b->setAccessibleName(b->text());
    ui_->ConfigureBtn->setAccessibleName(tr("Configure serial port"));
    ui_->Button5->setAccessibleName(tr("Configure Ethernet node"));
    ui_->Button6->setAccessibleName(tr("Add new Ethernet node"));
    ui_->RadioGroup1->setAccessibleName(tr("Transport"));
    ui_->DirectoryListBox1->setAccessibleName(tr("Logging Directory"));
    ui_->GroupDirectory->setAccessibleName(ui_->GroupDirectory->title());
    ui_->PageControl1->setAccessibleName(tr("Channel pages"));
    for (int p = 0; p < ui_->PageControl1->count(); ++p) {
        const QString title = nameOfLabel(ui_->PageControl1->tabText(p));
        ui_->PageControl1->widget(p)->setAccessibleName(title);
        // Each page has to contain a group box: findChild returns null for a page without one.
        ui_->PageControl1->widget(p)->findChild<QGroupBox*>()->setAccessibleName(title);
    }
    // QT_TR_NOOP only marks the texts for translation; tr() in the loop below looks them up.
    const char* swatchNames[] = {QT_TR_NOOP("Channel colour"), QT_TR_NOOP("Background colour"),
                                 QT_TR_NOOP("Grid colour"), QT_TR_NOOP("Axis colour")};
    for (int i = 0; i < 4; ++i) swatches_[i]->setAccessibleName(tr(swatchNames[i]));
    for (QLabel* hint :
         {ui_->HintReadInterval, ui_->HintResponseTime, ui_->HintTimeOut, ui_->HintSlaveId,
          ui_->HintOffset, ui_->HintScaleFactor, ui_->HintScaleOffset, ui_->LabelMin, ui_->LabelHr})
        hint->setAccessibleName(hint->text());
}

void TAddNewDeviceForm::setupColourButtons() {
    QPushButton* buttons[] = {ui_->ChannelColorBtn, ui_->BackgroundColorBtn, ui_->GridColorBtn,
                              ui_->AxisColorBtn};
    for (int i = 0; i < 4; ++i) {
        // `i` is captured by value, so each button keeps its own index into the swatches.
        connect(buttons[i], &QPushButton::clicked, this, [this, i] { chooseColour(i); });
        // Some room around the caption, as the style gives it at any scale.
        const QFontMetrics fm(buttons[i]->font());
        buttons[i]->setMinimumWidth(fm.horizontalAdvance(buttons[i]->text()) + 2 * fm.height());
    }
}

// --- fields ---

void TAddNewDeviceForm::writeFields() {
    // The colours are not copied, because chooseColour writes them straight into these fields.
    WizardFields& f = manager_.wizard();
    f.channelName = text(ui_->ChannelName_Edit->text());
    f.groupName = text(ui_->GroupNamesCombo->currentText());
    f.readInterval = text(ui_->ReadInterval_Edit->text());
    f.responseTime = text(ui_->ResponseTime_Edit->text());
    f.timeOut = text(ui_->TimeOut_Edit->text());
    f.commType = ui_->RadioTcp->isChecked() ? 1 : 0;
    f.comPort = text(chosenPort(*ui_->COMPort_ComboBox));
    // Without a selected entry the node is empty, whatever text the box may still show.
    f.node =
        ui_->ComboBox1->currentIndex() < 0 ? std::string() : text(ui_->ComboBox1->currentText());
    f.slaveId = text(ui_->SlaveID_Edit->text());
    f.function = ui_->Function_Edit->currentIndex();
    f.offset = text(ui_->Offset_Edit->text());
    f.scaleFactor = text(ui_->ScaleFactor_Edit->text());
    f.scaleOffset = text(ui_->ScaleOffset_Edit->text());
    // The I/O types skip 5, so a list position is not the type itself. readFields converts back
    // with PositionOfIoType.
    f.ioType = IoTypeAtPosition(ui_->IOType_ComboBox->currentIndex());
    f.wordOrder = ui_->WordOrder_ComboBox->currentIndex();
    f.directory = text(folders_->folder());
    f.valueFormat = ui_->ComboValueFormat->currentIndex();
    f.newFileInterval = text(ui_->EditFileInterval->text());
    f.newFolderInterval = text(ui_->EditFolderInterval->text());
    f.title = text(ui_->EditTitleName->text());
    // The check marks of the "Chart" page.
    auto& items = manager_.chartPageItems();
    // Rows and items are matched by position alone. The second bound covers a list that has not
    // been filled again since the number of items changed.
    for (int i = 0; i < ui_->ListViewChannels->topLevelItemCount() && i < int(items.size()); ++i)
        items[size_t(i)].checked =
            ui_->ListViewChannels->topLevelItem(i)->checkState(0) == Qt::Checked;
}

void TAddNewDeviceForm::readFields() {
    // Read by reference while the controls change. That works because the setters' signals lead to
    // RadioGroup1Click and IOTypeChange, which only enable or disable controls and do not write
    // the fields.
    const WizardFields& f = manager_.wizard();
    ui_->ChannelName_Edit->setText(qtext(f.channelName));
    ui_->GroupNamesCombo->setCurrentText(qtext(f.groupName));
    ui_->ReadInterval_Edit->setText(qtext(f.readInterval));
    ui_->ResponseTime_Edit->setText(qtext(f.responseTime));
    ui_->TimeOut_Edit->setText(qtext(f.timeOut));
    (f.commType == 1 ? ui_->RadioTcp : ui_->RadioSerial)->setChecked(true);
    // A port the list does not hold (an adapter not plugged in) is still shown.
    showPort(*ui_->COMPort_ComboBox, qtext(f.comPort));
    showNode(qtext(f.node));
    ui_->SlaveID_Edit->setText(qtext(f.slaveId));
    ui_->Function_Edit->setCurrentIndex(f.function);
    ui_->Offset_Edit->setText(qtext(f.offset));
    ui_->ScaleFactor_Edit->setText(qtext(f.scaleFactor));
    ui_->ScaleOffset_Edit->setText(qtext(f.scaleOffset));
    ui_->IOType_ComboBox->setCurrentIndex(PositionOfIoType(f.ioType));
    ui_->WordOrder_ComboBox->setCurrentIndex(f.wordOrder);
    // Called directly, because setting the index a box already has sends no signal. The same holds
    // for the radio buttons and RadioGroup1Click at the end.
    IOTypeChange();
    folders_->setFolder(qtext(f.directory));
    ui_->ComboValueFormat->setCurrentIndex(f.valueFormat);
    ui_->EditFileInterval->setText(qtext(f.newFileInterval));
    ui_->EditFolderInterval->setText(qtext(f.newFolderInterval));
    ui_->EditTitleName->setText(qtext(f.title));
    showSwatches();
    RadioGroup1Click();
}

void TAddNewDeviceForm::showSwatches() {
    const WizardFields& f = manager_.wizard();
    const uint32_t colours[] = {f.channelColour, f.backgroundColour, f.gridColour, f.axisColour};
    for (int i = 0; i < 4; ++i) {
        QPalette p = swatches_[i]->palette();
        p.setColor(QPalette::Window, fromBgr(colours[i]));
        swatches_[i]->setPalette(p);
        // The tool tip gives the colour as #rrggbb, so the stored value 0x0000FF shows as #ff0000.
        swatches_[i]->setToolTip(fromBgr(colours[i]).name());
    }
}

void TAddNewDeviceForm::chooseColour(int which) {
    WizardFields& f = manager_.wizard();
    uint32_t* colours[] = {&f.channelColour, &f.backgroundColour, &f.gridColour, &f.axisColour};
    QColor colour = fromBgr(*colours[which]);
    // Without a dialog, or when it is cancelled, the stored colour stays. Otherwise the field
    // changes at once, without waiting for writeFields.
    if (!dialogs_.chooseColour || !dialogs_.chooseColour(colour)) return;
    *colours[which] = toBgr(colour);
    showSwatches();
}

void TAddNewDeviceForm::fillPortList() {
    // A copy, so that sorting it does not change the order of the manager's own list.
    std::vector<std::string> ports = manager_.portList();
    std::sort(ports.begin(), ports.end());
    const QSignalBlocker block(ui_->COMPort_ComboBox);
    if (showPortChoices(*ui_->COMPort_ComboBox, ports)) ui_->COMPort_ComboBox->setCurrentIndex(-1);
}

void TAddNewDeviceForm::fillNodeList() {
    // Remembered because clear() drops it. showNode selects it again below and adds it when the
    // new list no longer holds it.
    const QString current = ui_->ComboBox1->currentText();
    // Blocks the box's signals until the function ends, so the call of showNode is covered too.
    const QSignalBlocker block(ui_->ComboBox1);
    ui_->ComboBox1->clear();
    for (const std::string& node : NodeChoices(manager_)) ui_->ComboBox1->addItem(qtext(node));
    showNode(current);
}

// The node as the list holds it, spelled as given: one entry per node, however its numbers
// were typed; a node the list does not hold is still shown.
void TAddNewDeviceForm::showNode(const QString& nodeText) {
    QComboBox* list = ui_->ComboBox1;
    // Two spellings of one address give the same key and so find the same entry. A text that is no
    // node address has an empty key and matches only an entry with exactly the same text.
    const std::string key = deviceKeyFromNodeText(text(nodeText));
    int index = -1;
    for (int i = 0; i < list->count() && index < 0 && !nodeText.isEmpty(); ++i) {
        const std::string item = text(list->itemText(i));
        if (item == text(nodeText) || (!key.empty() && deviceKeyFromNodeText(item) == key))
            index = i;
    }
    if (index < 0 && !nodeText.isEmpty()) {
        list->addItem(nodeText);
        index = list->count() - 1;
    }
    // The entry takes over the spelling given, so the field shows the node as it was typed. An
    // empty text leaves the index at -1, which clears the selection.
    if (index >= 0) list->setItemText(index, nodeText);
    list->setCurrentIndex(index);
}

void TAddNewDeviceForm::fillGroupList() {
    // The groups of the started channels, to choose from; typing a new one is as good.
    QStringList groups;
    // Names are compared with their letter case, so "Pumps" and "pumps" are both listed; only the
    // sorting ignores case.
    for (const MainListRow& row : manager_.mainList().rows())
        if (const QString g = qtext(row.group); !groups.contains(g)) groups << g;
    groups.sort(Qt::CaseInsensitive);
    const QString typed = ui_->GroupNamesCombo->currentText();
    const QSignalBlocker block(ui_->GroupNamesCombo);
    ui_->GroupNamesCombo->clear();
    ui_->GroupNamesCombo->addItems(groups);
    // Adding entries to an empty box selects the first one. This is undone before the typed text
    // is put back, because clearing the selection also clears the text.
    ui_->GroupNamesCombo->setCurrentIndex(-1);
    ui_->GroupNamesCombo->setCurrentText(typed);
}

void TAddNewDeviceForm::fillChartList() {
    QTreeWidget* list = ui_->ListViewChannels;
    const auto& items = manager_.chartPageItems();
    // The rows are built in the order of the manager's items, because writeFields returns the
    // check marks by position.
    list->clear();
    for (const ObserverItem& item : items) {
        // The list given as the parent appends the row and owns it from then on.
        auto* row = new QTreeWidgetItem(list, QStringList(qtext(item.caption)));
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        row->setCheckState(0, item.checked ? Qt::Checked : Qt::Unchecked);
    }
}

// --- state ---

bool TAddNewDeviceForm::channelRunning() const {
    // The channel is looked up by the wizard fields, not by the controls, so text typed since the
    // last writeFields has no influence. Without a device no slot is looked up.
    const int d = manager_.FindWizardDevice();
    const int s = d < 0 ? -1 : manager_.FindWizardSlot();
    return d >= 0 && s >= 0 && manager_.thread(d).Slot(s).active.load(std::memory_order_acquire);
}

void TAddNewDeviceForm::showState() {
    const WizardState& st = manager_.wizardState();
    for (QGroupBox* g : {ui_->GroupChannel, ui_->GroupModbus, ui_->GroupChart, ui_->GroupLog})
        g->setEnabled(st.editable);
    ui_->ListViewChannels->setEnabled(st.editable);
    ui_->AddChannel->setEnabled(st.startEnabled);
    ui_->StopChannel->setEnabled(st.stopEnabled);
    // The fields are locked while the channel logs: say why where the pointer is.
    const QString why =
        channelRunning() ? tr("Please stop logging to change the channel parameters!") : QString();
    ui_->PageControl1->setToolTip(why);
    for (QGroupBox* g : {ui_->GroupChannel, ui_->GroupModbus, ui_->GroupChart, ui_->GroupLog})
        g->setToolTip(why);
    // This method only ever hides the window; showing it is left to the opening methods.
    if (!st.visible && isVisible()) hide();
}

// Runs an action of the manager on what the user sees. Without writeFields the action would work
// on old entries, and the readFields after it would replace what was typed. The chart list is
// rebuilt before the next writeFields can match its rows with items the action has changed.
void TAddNewDeviceForm::act(const std::function<void()>& action) {
    writeFields();
    action();
    fillChartList();
    readFields();
    showState();
}

void TAddNewDeviceForm::SetEditable(bool editable) {
    manager_.SetEditable(editable);
    showState();
}

// The "Chart" and "Logging" pages are filled from the channel when the wizard opens, not on
// every change of page, so that marks and entries not yet started stay while paging.
void TAddNewDeviceForm::RefreshPages() {
    // Both calls begin by copying the controls into the fields, so the controls must already show
    // the channel. OpenForChannel therefore calls readFields before this.
    TabSheetChartShow();
    TabSheetOtherShow();
}

// Only values that span registers have a word order.
void TAddNewDeviceForm::IOTypeChange() {
    const int ioType = IoTypeAtPosition(ui_->IOType_ComboBox->currentIndex());
    // Without a choice the type is negative, and RegistersOf is not asked about it.
    const bool spans = ioType >= 0 && RegistersOf(ioType) > 1;
    ui_->WordOrder_ComboBox->setEnabled(spans);
    ui_->LabelWordOrder->setEnabled(spans);
}

// --- opening ---

void TAddNewDeviceForm::OpenForNewChannel() {
    setWindowTitle(tr("Add New Channel"));
    WizardFields& f = manager_.wizard();
    // Kept from the last showing: the next channel is mostly of the same kind.
    const int ioType = IoTypeAtPosition(ui_->IOType_ComboBox->currentIndex());
    const int wordOrder = ui_->WordOrder_ComboBox->currentIndex();
    // Resets the other fields, the colours included. The two kept values have been read from the
    // controls before and are put back after it.
    f = WizardFields{};
    f.ioType = ioType;
    f.wordOrder = wordOrder;
    std::error_code ec;
    // An error is taken into `ec` and ignored, so a folder that cannot be created does not keep
    // the wizard from opening.
    std::filesystem::create_directories(manager_.paths().logFolder, ec);
    // cleanPath removes the closing separator: ".../Log/" becomes ".../Log".
    f.directory = QDir::cleanPath(qtext(manager_.paths().logFolder)).toStdString();
    // The lists are filled before readFields, which selects the port and the node in them; filling
    // them afterwards could disturb that selection.
    fillPortList();
    fillNodeList();
    fillGroupList();
    readFields();
    ui_->OpenDeviceFile->setEnabled(true);
    // Told to the manager before SetEditable, because showState hides a visible window when the
    // state says it is not to be visible.
    manager_.showWizard();
    SetEditable(true);
    // Only the "Chart" page is refreshed. A new channel has no slot yet from which the "Logging"
    // page could be filled, so that page keeps the defaults.
    act([this] { manager_.TabSheetChartShow(); });
    showPage(0);
    show();
    raise();
    activateWindow();
    ui_->ChannelName_Edit->setFocus();
}

void TAddNewDeviceForm::OpenForChannel(int device, int slot) {
    const DeviceStr_& s = manager_.thread(device).Slot(slot);
    fillPortList();
    fillNodeList();
    fillGroupList();
    WizardFields& f = manager_.wizard();
    // The fields are not reset first, so the node or port of the other transport keeps its earlier
    // value. The colours are not set here either; they come with the "Chart" page in RefreshPages.
    FillWizardFromSlot(s, manager_.charts().decimalSeparator(), f);
    setWindowTitle(qtext(s.channelName) + tr(" Settings"));
    readFields();
    // A channel that is logging opens with its fields locked: they can be read but not changed.
    const bool stopped = !s.active.load(std::memory_order_acquire);
    ui_->OpenDeviceFile->setEnabled(false);
    manager_.showWizard();
    SetEditable(stopped);
    RefreshPages();
    show();
    raise();
    activateWindow();
}

void TAddNewDeviceForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    RadioGroup1Click();
    // Done at the first showing only, so a window the user has moved stays there when it is shown
    // again.
    if (!centred_) {
        centred_ = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
}

// --- pages ---

void TAddNewDeviceForm::showPage(int page) {
    ui_->PageControl1->setCurrentIndex(page);
}

void TAddNewDeviceForm::BPreviousClick() {
    const int page = ui_->PageControl1->currentIndex();
    if (page > 0) ui_->PageControl1->setCurrentIndex(page - 1);
}

void TAddNewDeviceForm::BNextClick() {
    const int page = ui_->PageControl1->currentIndex();
    if (page < kPageCount - 1) ui_->PageControl1->setCurrentIndex(page + 1);
}

// Enables the controls of the chosen transport and disables those of the other. It is also called
// from readFields and showEvent, where the checked button may not have changed and no signal would
// come.
void TAddNewDeviceForm::RadioGroup1Click() {
    const bool serial = ui_->RadioSerial->isChecked();
    ui_->COMPort_ComboBox->setEnabled(serial);
    ui_->ConfigureBtn->setEnabled(serial);
    ui_->ComboBox1->setEnabled(!serial);
    ui_->Button5->setEnabled(!serial);
    ui_->Button6->setEnabled(!serial);
}

void TAddNewDeviceForm::TabSheetChartShow() {
    act([this] { manager_.TabSheetChartShow(); });
}

void TAddNewDeviceForm::TabSheetOtherShow() {
    // Saves the entries of all pages first, since readFields at the end would otherwise put old
    // values over them; the channel is looked up by these fields too. Without a device or slot the
    // method stops here and the page keeps what was typed.
    writeFields();
    const int d = manager_.FindWizardDevice();
    const int s = d < 0 ? -1 : manager_.FindWizardSlot();
    if (d < 0 || s < 0) return;
    FillLoggingPageFromSlot(manager_.thread(d).Slot(s), manager_.wizard());
    readFields();
}

// --- the toolbar ---

void TAddNewDeviceForm::OpenDeviceFileClick() {
    if (!dialogs_.openChannelFile) return;
    const QString path = dialogs_.openChannelFile(qtext(manager_.paths().channelFolder));
    if (path.isEmpty()) return;
    act([&] { manager_.OpenChannelFile(text(path)); });
}

void TAddNewDeviceForm::SaveDevice2FileClick() {
    act([this] { manager_.SaveDevice2FileClick(); });
}

void TAddNewDeviceForm::AddChannelClick() {
    std::string refused;
    act([&] { refused = manager_.AddChannelClick(true); });
    // act() may have hidden the window through showState, and then there is no field to lead the
    // user to.
    if (!isVisible()) return;
    if (QWidget* field = fieldNamed(refused)) {
        // The field's page is brought to the front first, because a control on a hidden page
        // cannot receive the focus.
        for (int p = 0; p < kPageCount; ++p)
            if (ui_->PageControl1->widget(p)->isAncestorOf(field))
                ui_->PageControl1->setCurrentIndex(p);
        field->setFocus(Qt::OtherFocusReason);
    }
}

// The control of a field the core names by its channel file key; null for none.
QWidget* TAddNewDeviceForm::fieldNamed(const std::string& key) const {
    if (key == "ComPort") {
        // The key "ComPort" stands for the port and for the node, so the chosen transport decides
        // which control is meant.
        if (ui_->RadioSerial->isChecked()) return ui_->COMPort_ComboBox;
        // With no node to choose yet, the way to one.
        return ui_->ComboBox1->count() > 0 ? static_cast<QWidget*>(ui_->ComboBox1) : ui_->Button6;
    }
    const std::pair<const char*, QWidget*> fields[] = {
        {"ChannelName", ui_->ChannelName_Edit},
        {"GroupName", ui_->GroupNamesCombo},
        {"ReadInterval", ui_->ReadInterval_Edit},
        {"ResponseTime", ui_->ResponseTime_Edit},
        {"TimeOut", ui_->TimeOut_Edit},
        {"CommType", ui_->RadioSerial},
        {"SlaveId", ui_->SlaveID_Edit},
        {"Function", ui_->Function_Edit},
        {"Offset", ui_->Offset_Edit},
        {"IOType", ui_->IOType_ComboBox},
        {"ScaleFactor", ui_->ScaleFactor_Edit},
        {"ScaleOffset", ui_->ScaleOffset_Edit},
        {"WordOrder", ui_->WordOrder_ComboBox},
        {"FormatFloat", ui_->ComboValueFormat},
        {"NewFileInterval", ui_->EditFileInterval},
        {"NewFolderInterval", ui_->EditFolderInterval},
    };
    // Compared with letter case. A key that is not in the table, the empty one of a start without
    // refusal included, gives null, and AddChannelClick leaves page and focus alone.
    for (const auto& [name, w] : fields)
        if (key == name) return w;
    return nullptr;
}

void TAddNewDeviceForm::StopChannelClick() {
    act([this] { manager_.StopChannelClick(); });
}

void TAddNewDeviceForm::DeleteChannelClick() {
    act([this] { manager_.DeleteChannelClick(); });
}

// --- devices ---

void TAddNewDeviceForm::setNodeText(const QString& text) {
    showNode(text);
    // Written directly, because this does not run through act() and the field would otherwise stay
    // old until the next writeFields. The parameter hides the helper text(), hence toStdString.
    manager_.wizard().node = text.toStdString();
}

void TAddNewDeviceForm::Button5Click() {
    // With no entry selected there is no node whose settings could be asked for.
    if (ui_->ComboBox1->currentIndex() < 0) return;
    emit nodeSettingsRequested(ui_->ComboBox1->currentText());
}

void TAddNewDeviceForm::Button6Click() {
    emit newNodeRequested();
}

void TAddNewDeviceForm::ConfigureBtnClick() {
    if (ui_->COMPort_ComboBox->currentIndex() < 0) return;
    emit portSettingsRequested(chosenPort(*ui_->COMPort_ComboBox));
}

void TAddNewDeviceForm::WriteRegisterClick() {
    // The signal carries no data, so the entries are copied first for its receiver to find them in
    // the manager's fields.
    writeFields();
    emit writeRegisterRequested();
}

// --- keys ---

void TAddNewDeviceForm::keyPressEvent(QKeyEvent* event) {
    // Enter is not passed on to QDialog, which would press the default button.
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QDialog::keyPressEvent(event);  // Escape hides the window
        return;
    }
    // Enter moves on through the page; on the last field of the last page it starts logging.
    QWidget* focus = focusWidget();
    const bool lastField = focus == ui_->EditTitleName;
    if (lastField) {
        // While the button is disabled Enter does nothing here, and it does not move on either.
        if (ui_->AddChannel->isEnabled()) AddChannelClick();
        return;
    }
    QWidget* page = ui_->PageControl1->currentWidget();
    // Without a focused control nextField returns null, so Enter then goes to the next page. At
    // the end of the last page nothing happens.
    if (QWidget* next = nextField(page, focus)) {
        next->setFocus(Qt::TabFocusReason);
    } else if (ui_->PageControl1->currentIndex() < kPageCount - 1) {
        BNextClick();
        page = ui_->PageControl1->currentWidget();
        // Starting from the page itself finds its first usable field.
        if (QWidget* first = nextField(page, page)) first->setFocus(Qt::TabFocusReason);
    }
}

// The field after `from` in the tab order that lies on `page` and takes the focus; null at
// the page's end.
QWidget* TAddNewDeviceForm::nextField(QWidget* page, QWidget* from) const {
    if (!from) return nullptr;
    // The focus chain is a ring through the whole window, so the search ends when it is back at
    // `from`.
    for (QWidget* w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain()) {
        if (!page->isAncestorOf(w)) {
            // For a field on the page, the first widget outside it marks the end of the page. From
            // the page itself or from a control outside it, such as a toolbar button, outside
            // widgets are skipped until the chain reaches the page.
            if (from != page && page->isAncestorOf(from)) return nullptr;
            continue;
        }
        // A disabled or hidden field would leave Enter stuck, so it is skipped. A widget with a
        // focus proxy is passed over because the focus would go to the proxy instead.
        if (w->isEnabled() && w->isVisible() && (w->focusPolicy() & Qt::TabFocus) &&
            !w->focusProxy())
            return w;
    }
    return nullptr;
}

}  // namespace tessarin
