/*
 * Runs the main window: the groups tree, the channel list, the stack of chart windows, the status
 * bar and the tray icon. Changes to tree, list and charts arrive as direct calls such as
 * treeNodeAdded or chartWindowCreated. Queued deliveries wait for a notifier, which starts a short
 * timer, and drainDeliveries then applies them in one go. The manager and the options form are
 * attached after construction, and deliveries are watched from the first showing on. Closing goes
 * through channelStop, which stops the channels and drains a last time, and then acceptClose,
 * which saves the geometry and emits closed.
 */
#include "app/ui/main_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTreeWidget>
#include <QUrl>
#include <QWindowStateChangeEvent>

#include "app/shell_prompts.h"
#include "app/system_locale.h"
#include "app/ui/about_box.h"
#include "app/ui/app_resources.h"
#include "app/ui/app_settings.h"
#include "app/ui/form_options.h"
#include "app/ui/light_surface.h"
#include "app/ui/main_list_model.h"
#include "app/ui/status_panel.h"
#include "app/unwritten_summary.h"
#include "channels/channel_manager.h"
#include "channels/ui/add_new_device_form.h"
#include "charts/chart_window_table.h"
#include "charts/ui/charts_page.h"
#include "charts/ui/graph_form.h"
#include "charts/ui/title_chart.h"
#include "comms/ui/comport_form.h"
#include "comms/ui/form_write2register.h"
#include "ui_main_form.h"

namespace tessarin {

namespace {
constexpr char kWebSite[] = "https://tessarin.example.org";
constexpr int kTreeInfoRole = Qt::UserRole + 1;  // "device,slot" of a channel node
const char* const kLevelIcons[] = {":/app/icons/tree_root.svg", ":/app/icons/tree_group.svg",
                                   ":/app/icons/tree_channel.svg"};

// Counts the parents: 0 for the root, 1 for a group below it, 2 for a channel in that group. The
// result picks the icon in kLevelIcons.
int levelOf(const QTreeWidgetItem* item) {
    int level = 0;
    for (const QTreeWidgetItem* p = item->parent(); p; p = p->parent()) ++level;
    return level;
}
}  // namespace

TMainForm::TMainForm(ProgramPaths paths, AppSettings& settings, ShellPrompts& prompts,
                     QWidget* parent)
    : QMainWindow(parent),
      ui_(std::make_unique<Ui::TMainForm>()),
      paths_(std::move(paths)),
      settings_(settings),
      prompts_(prompts),
      listModel_(new MainListModel(this)) {
    initAppResources();
    ui_->setupUi(this);
    setWindowIcon(appIcon());
    setupHeader();
    setupTree();
    setupList();
    setupStatusBar();
    setupTray();
    disableLaterCommands();

    auto* title = new TitleChart;
    title->setObjectName("TitleChart");
    title->setAccessibleName(tr("Title chart"));
    setTitleChart(title);
    setChartsPage(
        new ChartsPage(paths_.confFile, paths_.logFolder, systemLocale().decimalSeparator));
    // With the tabs hidden, the speed buttons and the tree switch the pages.
    ui_->PageMain->tabBar()->hide();
    // 161 + 851 makes the 1012 pixels of the resize below. The stretch factor lets the right side
    // take the room when the window grows.
    ui_->Splitter1->setSizes({161, 851});
    ui_->Splitter1->setStretchFactor(1, 1);

    Timer1.setInterval(1000);
    deliveryTimer_.setInterval(kDrainIntervalMs);
    // The notice handler starts this timer only while it is idle, so a steady stream of deliveries
    // cannot keep putting the drain off.
    deliveryTimer_.setSingleShot(true);
    listWidthTimer_.setSingleShot(true);
    // Every start() begins the 300 ms anew, so a run of added rows or resize steps fits the
    // columns once, after the last of them.
    listWidthTimer_.setInterval(300);
    connect(&Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);
    connect(&deliveryTimer_, &QTimer::timeout, this, &TMainForm::drainDeliveries);
    connect(&listWidthTimer_, &QTimer::timeout, this, &TMainForm::fitListColumns);

    connect(ui_->SpeedButton4, &QToolButton::clicked, this, &TMainForm::SpeedButton4Click);
    connect(ui_->SpeedButton1, &QToolButton::clicked, this, &TMainForm::SpeedButton1Click);
    connect(ui_->SpeedButton2, &QToolButton::clicked, this, &TMainForm::SpeedButton2Click);
    connect(ui_->WriteData1, &QAction::triggered, this, &TMainForm::WriteData1Click);
    connect(ui_->ComPortSettings1, &QAction::triggered, this, &TMainForm::ComPortSettings1Click);
    connect(ui_->Options1, &QAction::triggered, this, &TMainForm::Options1Click);
    connect(ui_->QuickQuide1, &QAction::triggered, this, &TMainForm::QuickQuide1Click);
    connect(ui_->About1, &QAction::triggered, this, &TMainForm::About1Click);
    connect(ui_->PopAddNewDevice, &QAction::triggered, this, &TMainForm::SpeedButton2Click);
    connect(ui_->Restore1, &QAction::triggered, this, &TMainForm::Restore1Click);
    connect(ui_->Exit2, &QAction::triggered, this, &TMainForm::Exit2Click);

    resize(1012, 528);
    // Comes last: it may show the icon made by setupTray, and it adds the root item that
    // setManager and treeNodeAdded fetch as topLevelItem(0).
    FormCreate();
}

TMainForm::~TMainForm() {
    // The filter sits on the whole application and uses ui_ and panels_, so it must come off
    // before the members are destroyed.
    qApp->removeEventFilter(this);
    if (trayIcon_) trayIcon_->hide();
}

// --- set-up ---

void TMainForm::setupHeader() {
    ui_->HeaderBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    ui_->HeaderBar->setStyleSheet(
        "#HeaderBar { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #ffffff,"
        " stop:0.55 #dce6ff, stop:1 #8fb0ff); border-bottom: 1px solid #7f9ad8; }");
    keepLightPalette(ui_->HeaderBar);  // the captions stand on the fixed light gradient
    for (QToolButton* b : {ui_->SpeedButton4, ui_->SpeedButton1, ui_->SpeedButton2}) {
        QFont f = b->font();
        f.setBold(true);
        b->setFont(f);
    }
    QFont clock = font();
    clock.setPixelSize(16);
    clock.setBold(true);
    for (QLabel* l : {ui_->LbTime, ui_->Label2}) {
        l->setFont(clock);
        l->setStyleSheet("color: #0000c8;");
        l->setContentsMargins(6, 0, 6, 0);
    }
    ui_->Label1->setText(QString("<a href=\"%1\" style=\"color:#0000ff;\">%1</a>").arg(kWebSite));
    ui_->Label1->setTextFormat(Qt::RichText);
    ui_->Label1->setTextInteractionFlags(Qt::LinksAccessibleByMouse |
                                         Qt::LinksAccessibleByKeyboard);
    // If this were on, QLabel would open the link itself and not emit linkActivated, and
    // Label1Click would never run.
    ui_->Label1->setOpenExternalLinks(false);
    ui_->Label1->setContentsMargins(8, 0, 0, 0);
    connect(ui_->Label1, &QLabel::linkActivated, this, &TMainForm::Label1Click);
}

void TMainForm::setupTree() {
    QTreeWidget* tree = ui_->TreeView1;
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setIconSize(QSize(16, 16));
    tree->setMouseTracking(true);  // hot tracking
    // The selection signal covers the keyboard; the click signal covers a click on the node
    // already selected, which must still bring its page back. A click on another node runs the
    // handler twice with the same outcome.
    connect(tree, &QTreeWidget::itemSelectionChanged, this, &TMainForm::TreeView1Change);
    connect(tree, &QTreeWidget::itemClicked, this, &TMainForm::TreeView1Change);
    connect(tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // A right click selects the node under the mouse; on empty space the selection stays, and
        // the menu opens all the same.
        if (QTreeWidgetItem* item = ui_->TreeView1->itemAt(at))
            ui_->TreeView1->setCurrentItem(item);
        QMenu menu(this);
        menu.addAction(ui_->PopAddNewDevice);
        menu.exec(ui_->TreeView1->viewport()->mapToGlobal(at));
    });
}

void TMainForm::setupList() {
    QTableView* view = ui_->ListViewMain;
    view->setModel(listModel_);
    QFont f("Arial");
    f.setPixelSize(15);
    view->setFont(f);
    view->setStyleSheet("QTableView { background: white; }");
    keepLightPalette(view);  // dark rows on the white, and the red values stay readable
    // The view must not sort by itself: ListViewMainColumnClick hands the click to the model and
    // sets the arrow.
    view->setSortingEnabled(false);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(QFontMetrics(f).height() + 6);
    view->horizontalHeader()->setSectionsClickable(true);
    view->horizontalHeader()->setSortIndicatorShown(true);
    // Section -1 shows no arrow until a heading is clicked.
    view->horizontalHeader()->setSortIndicator(-1, Qt::DescendingOrder);
    view->horizontalHeader()->setStretchLastSection(true);
    view->horizontalHeader()->setTextElideMode(Qt::ElideRight);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    view->horizontalHeader()->setHighlightSections(false);
    // First widths from the headings alone, with 28 pixels to spare; fitListColumns replaces them
    // once rows arrive or the view is resized.
    for (int c = 0; c < MainListModel::kColumns; ++c)
        view->setColumnWidth(
            c, view->horizontalHeader()->fontMetrics().horizontalAdvance(
                   listModel_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()) +
                   28);
    connect(view->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TMainForm::ListViewMainColumnClick);
}

void TMainForm::setupStatusBar() {
    QStatusBar* bar = ui_->StatusBar1;
    bar->setSizeGripEnabled(false);
    const char* names[] = {"StatusPanel0", "StatusPanel1", "StatusPanel2"};
    const int widths[] = {600, 250, 50};
    const char* accessible[] = {QT_TR_NOOP("Selected node"), QT_TR_NOOP("Messages"), ""};
    for (int i = 0; i < 3; ++i) {
        panels_[i] = new StatusPanel(names[i], widths[i], bar);
        panels_[i]->setCaption(tr(accessible[i]));
        // The widths serve as stretch factors too: spare room is shared 600 to 250 between the
        // first two panels, and the third takes none.
        bar->addWidget(panels_[i], i == 2 ? 0 : widths[i]);
    }
    // Its text names what it is, so it needs no caption of its own.
    publishingPanel_ = new StatusPanel("StatusPanelPublishing", 280, bar);
    // Stays hidden until publishingShown brings a text that is not empty.
    publishingPanel_->hide();
    bar->addPermanentWidget(publishingPanel_);
    panels_[0]->setIcon(QIcon(":/app/icons/status_node.svg"));
    panels_[1]->setIcon(QIcon(":/app/icons/status_message.svg"));
    panels_[1]->setTextColor(QColor(255, 0, 0));
    // The panel 0 hint of the control under the mouse, also of pages and chart windows
    // added later.
    qApp->installEventFilter(this);
}

// Builds the icon but does not show it. FormCreate shows it if the stored options ask for it, and
// later the handler of the options dialog does.
void TMainForm::setupTray() {
    trayMenu_ = new QMenu(this);
    trayMenu_->addAction(ui_->Restore1);
    trayMenu_->addAction(ui_->Exit2);
    trayIcon_ = new QSystemTrayIcon(appIcon(), this);
    trayIcon_->setObjectName("TrayIcon1");
    trayIcon_->setContextMenu(trayMenu_);
    trayIcon_->setToolTip(tr("Tessarin"));
    connect(trayIcon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick) Restore1Click();
            });
}

// Menus in Qt do not show the tool tips of their actions unless told to.
void TMainForm::disableLaterCommands() {
    ui_->Settings1->setToolTipsVisible(true);
    ui_->Help1->setToolTipsVisible(true);
}

// The form must not be null here, unlike in the commands that use it later. The handler runs on OK
// and touches the icon only when its state has to change.
void TMainForm::setOptionsForm(TFormOptions* options) {
    options_ = options;
    options_->setTrayHandler([this](bool show) {
        if (!trayIconVisible() && show) setTrayIconVisible(true);
        if (trayIconVisible() && !show) setTrayIconVisible(false);
    });
}

void TMainForm::setManager(ChannelManager* manager) {
    manager_ = manager;
    // Ties the manager's root id to the "Groups" item, so that nodes added directly below the root
    // find their parent through nodeItem.
    if (manager_) nodes_[manager_->tree().rootId()] = ui_->TreeView1->topLevelItem(0);
}

// The title chart has index 0 of the stack. It comes to the front only while there are no chart
// windows, so replacing it does not cover one that is open.
void TMainForm::setTitleChart(QWidget* chart) {
    QStackedWidget* stack = ui_->ChartStack;
    if (titleChart_) {
        stack->removeWidget(titleChart_);
        titleChart_->deleteLater();
    }
    titleChart_ = chart;
    stack->insertWidget(0, chart);
    if (chartWindows_.empty()) stack->setCurrentWidget(chart);
}

void TMainForm::setChartsPage(QWidget* page) {
    if (chartsPage_) chartsPage_->deleteLater();
    chartsPage_ = page;
    ui_->TabGraph->layout()->addWidget(page);
}

// --- creation and showing ---

void TMainForm::FormCreate() {
    if (settings_.ReadStartupOptions().showTrayIcon && !trayIconVisible()) setTrayIconVisible(true);
    ui_->PageMain->setCurrentWidget(ui_->TabMain);
    auto* root = new QTreeWidgetItem(ui_->TreeView1, QStringList(tr("Groups")));
    root->setIcon(0, QIcon(kLevelIcons[0]));
    showClock();
}

// Restoring from the tray shows the window again; shownOnce_ keeps FormShow to the first time.
void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        FormShow();
    }
}

void TMainForm::FormShow() {
    if (options_) options_->loadCurrentValues();
    Timer1.start();
    // Not earlier: the splash of start-up loading runs events while the manager loads.
    if (!stopped_) watchDeliveries();
}

// The queue gives notice of its first item; the drain follows a short moment later, so
// that it takes what comes meanwhile in one go. With nothing delivered nothing runs.
void TMainForm::watchDeliveries() {
    // A second call does nothing, so there is one notifier at most.
    if (!manager_ || deliveryNotice_) return;
    deliveryNotice_ =
        new QSocketNotifier(manager_->deliveries().noticeFd(), QSocketNotifier::Read, this);
    connect(deliveryNotice_, &QSocketNotifier::activated, this, [this] {
        // A read notifier keeps firing while its descriptor is readable, so the notice is taken
        // here and not left for the drain.
        manager_->deliveries().waitForItems({});
        if (!deliveryTimer_.isActive()) deliveryTimer_.start();
    });
    // A message told before the notifier existed could not start the timer in messageShown; this
    // makes up for it.
    if (messagePending_) deliveryTimer_.start();
}

void TMainForm::showClock() {
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale = QLocale::system();
    ui_->Label2->setText(locale.toString(now.date(), QLocale::ShortFormat));
    // The long format without its time zone, which the header has no room for.
    QString format = locale.timeFormat(QLocale::LongFormat);
    // "h:mm:ss AP t" becomes "h:mm:ss AP". From "HH:mm:ss (t)" the first step leaves "HH:mm:ss
    // ()", the second takes the brackets, and trimmed() drops the last blank.
    format.remove(QRegularExpression("\\s*t+")).remove(QRegularExpression("\\(\\)"));
    ui_->LbTime->setText(locale.toString(now.time(), format.trimmed()));
}

// --- the groups tree ---

QTreeWidgetItem* TMainForm::nodeItem(int id) const {
    const auto it = nodes_.find(id);
    return it == nodes_.end() ? nullptr : it->second;
}

void TMainForm::treeNodeAdded(int id, int parentId, const std::string& text) {
    QTreeWidgetItem* parent = nodeItem(parentId);
    // An unknown parent id puts the node below the root instead of losing it.
    if (!parent) parent = ui_->TreeView1->topLevelItem(0);
    auto* item = new QTreeWidgetItem(parent, QStringList(QString::fromStdString(text)));
    item->setToolTip(0, item->text(0));  // the tree is narrow; long names are elided
    // The level is counted through the parents, so the item must already hang in the tree.
    // Anything deeper than 2 gets the channel icon, as there are only three.
    item->setIcon(0, QIcon(kLevelIcons[std::min(levelOf(item), 2)]));
    // Only nodes with an info get the address, device as x and slot as y. TreeView1Change tells
    // channels from groups by it.
    if (manager_)
        if (const GroupsTree::Node* node = manager_->tree().find(id); node && node->info)
            item->setData(0, kTreeInfoRole, QPoint(node->info->deviceIndex, node->info->slotIndex));
    nodes_[id] = item;
    // Start-up expands the whole tree once; a channel added later must not hide in a
    // collapsed group.
    if (manager_ && manager_->IsLoaded())
        for (QTreeWidgetItem* p = parent; p; p = p->parent()) p->setExpanded(true);
}

void TMainForm::treeNodeRemoved(int id) {
    QTreeWidgetItem* item = nodeItem(id);
    if (!item) return;
    // Children first: the core removes a node with everything below it.
    std::vector<QTreeWidgetItem*> gone{item};
    // The vector grows while it is walked, so it is indexed and its size read anew each time;
    // iterators would not survive the push_back.
    for (size_t i = 0; i < gone.size(); ++i)
        for (int c = 0; c < gone[i]->childCount(); ++c) gone.push_back(gone[i]->child(c));
    for (auto it = nodes_.begin(); it != nodes_.end();)
        it = std::find(gone.begin(), gone.end(), it->second) != gone.end() ? nodes_.erase(it)
                                                                           : std::next(it);
    // Deletes the items below it as well, which is why nodes_ had to drop all their pointers
    // first.
    delete item;
}

void TMainForm::treeExpanded() {
    ui_->TreeView1->expandAll();
}

void TMainForm::TreeView1Change() {
    ui_->PageMain->setCurrentWidget(ui_->TabMain);
    QTreeWidgetItem* item = ui_->TreeView1->currentItem();
    // An item can stay current after its selection is cleared; then there is nothing to show.
    if (!item || !item->isSelected()) return;
    const QVariant info = item->data(0, kTreeInfoRole);
    // A group has no address, so the chart in front stays where it is.
    if (info.isValid()) chartWindowShown(info.toPoint().x(), info.toPoint().y());
    panels_[0]->setText(item->text(0));
}

// --- the channel list ---

// Every heading and every cell in full; a list wider than the page scrolls sideways.
void TMainForm::fitListColumns() {
    QTableView* view = ui_->ListViewMain;
    if (!view->isVisible()) return;  // fitted when its page shows
    view->resizeColumnsToContents();
}

// New rows ask for fitted widths; a changed value or status does not, so the columns hold still
// while values run.
void TMainForm::listRowAdded(const MainListRow& row) {
    listModel_->appendRow(row);
    listWidthTimer_.start();
}

void TMainForm::listRowRemoved(int index) {
    listModel_->removeRow(index);
}

void TMainForm::listValueSet(int index, const std::string& value) {
    listModel_->setValue(index, value);
}

void TMainForm::listStatusSet(int index, const MainListRow& row) {
    listModel_->setStatus(index, row);
}

void TMainForm::ListViewMainColumnClick(int column) {
    // Asked before the click is passed on, because the answer is about the next sort and the click
    // uses it up.
    const bool descending = listModel_->descendingNext(column);
    listModel_->ListViewMainColumnClick(column);
    ui_->ListViewMain->horizontalHeader()->setSortIndicator(
        column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// --- chart windows ---

TGraphForm* TMainForm::chartWindow(int device, int slot) const {
    // Invalid addresses give null just as missing windows do, so callers need a single test.
    if (!validChartAddress(device, slot)) return nullptr;
    const auto it = chartWindows_.find(chartAddressKey(device, slot));
    return it == chartWindows_.end() ? nullptr : it->second;
}

QWidget* TMainForm::frontChartWindow() const {
    return ui_->ChartStack->currentWidget();
}

void TMainForm::chartWindowCreated(int device, int slot, const std::string& caption,
                                   const std::string& leftAxisCaption) {
    if (!manager_ || !validChartAddress(device, slot)) return;
    // A window already open for this address is replaced; otherwise its form would stay in the
    // stack with no entry in chartWindows_.
    chartWindowDestroyed(device, slot);
    auto* form = new TGraphForm(manager_->charts().window(device, slot), device, slot,
                                QString::fromStdString(caption),
                                QString::fromStdString(leftAxisCaption), ui_->ChartStack);
    const DeviceStr_& s = manager_->thread(device).Slot(slot);
    form->setChannel({manager_->paths().channelFolder + s.channelName + ".chn",
                      double(s.readInterval), s.valueFormatIndex,
                      manager_->charts().decimalSeparator()});
    // Adding does not bring the form forward: what was in front stays there until chartWindowShown
    // is called.
    ui_->ChartStack->addWidget(form);
    chartWindows_[chartAddressKey(device, slot)] = form;
    connect(form, &TGraphForm::channelSettingsRequested, this, [this](int d, int s) {
        // Tested at the time of the request, as the wizard may be attached after this window was
        // made.
        if (!wizard_) return;
        wizard_->showPage(0);
        wizard_->OpenForChannel(d, s);
    });
    connect(form, &TGraphForm::writeSingleRegisterRequested, this, [this](int d, int s) {
        if (writeForm_) writeForm_->openForChannel(d, s);
    });
}

void TMainForm::chartWindowDestroyed(int device, int slot) {
    TGraphForm* form = chartWindow(device, slot);
    if (!form) return;
    chartWindows_.erase(chartAddressKey(device, slot));
    ui_->ChartStack->removeWidget(form);
    // Deleted at once and not with deleteLater, so that the old form is gone before
    // chartWindowCreated builds another for the same address.
    delete form;
}

void TMainForm::chartWindowShown(int device, int slot) {
    if (TGraphForm* form = chartWindow(device, slot)) ui_->ChartStack->setCurrentWidget(form);
}

void TMainForm::chartSettingsApplied(int device, int slot, const ChartSettings& settings) {
    if (TGraphForm* form = chartWindow(device, slot)) form->applyChartSettings(settings);
}

void TMainForm::chartDataChanged(int device, int slot) {
    if (TGraphForm* form = chartWindow(device, slot)) form->chartDataChanged();
}

void TMainForm::titleAnimationStopped() {}

// --- messages and deliveries ---

void TMainForm::messageShown(const std::string& text) {
    // Only the latest text is kept: of two messages told before a drain, the second is shown.
    // Without an enabled notifier the text just waits.
    pendingMessage_ = QString::fromStdString(text);
    messagePending_ = true;
    // Also told from outside the queue (the publisher): the drain shows it.
    if (deliveryNotice_ && deliveryNotice_->isEnabled() && !deliveryTimer_.isActive())
        deliveryTimer_.start();
}

void TMainForm::drainDeliveries() {
    if (!manager_) return;
    // Each beginBurst needs its endBurst, so nothing may return between the two.
    listModel_->beginBurst();
    manager_->applyDeliveries();
    listModel_->endBurst();
    // Looked at after the deliveries are applied, so a message they cause is shown by this same
    // drain.
    if (messagePending_) {
        messagePending_ = false;
        panels_[1]->setText(pendingMessage_);
    }
    // What this drain applied may have asked for one; what comes next gives notice again.
    deliveryTimer_.stop();
}

void TMainForm::publishingShown(const std::string& text) {
    publishingPanel_->setText(QString::fromStdString(text));
    publishingPanel_->setVisible(!text.empty());
}

StatusPanel* TMainForm::statusPanel(int index) const {
    return index >= 0 && index < 3 ? panels_[index] : nullptr;
}

// --- timers ---

void TMainForm::Timer1Timer() {
    showClock();
    // The clock runs from the first showing on; the rest waits until the manager has loaded.
    if (!manager_ || !manager_->IsLoaded()) return;
    // A line that is lost or a slave that falls silent changes a status without a delivery.
    listModel_->beginBurst();
    manager_->refreshListStatus();
    listModel_->endBurst();
    for (int d = 0; d < manager_->deviceCount(); ++d) {
        if (manager_->thread(d).GetErrorBalance() <= 0) continue;
        // Each device with a positive balance adds one per tick, and the third count clears the
        // message. Counting from 0, one such device needs three ticks, while three of them do it
        // in one.
        if (++MessageClearCount > 2) {
            MessageClearCount = 0;
            manager_->messagePanel().set("");
            panels_[1]->setText(QString());
        }
    }
}

// --- commands ---

void TMainForm::SpeedButton4Click() {
    ui_->PageMain->setCurrentWidget(ui_->TabGraph);
}

void TMainForm::SpeedButton1Click() {
    ui_->PageMain->setCurrentWidget(ui_->TabSheetPageChannels);
}

void TMainForm::SpeedButton2Click() {
    if (wizard_) wizard_->OpenForNewChannel();
}

void TMainForm::Label1Click() {
    QDesktopServices::openUrl(QUrl(kWebSite));
}

void TMainForm::WriteData1Click() {
    if (!writeForm_) return;
    // show() alone would leave a form that is already open behind the other windows; raising and
    // activating brings it to the front.
    writeForm_->show();
    writeForm_->raise();
    writeForm_->activateWindow();
}

void TMainForm::ComPortSettings1Click() {
    if (!comportForm_) return;
    comportForm_->show();
    comportForm_->raise();
    comportForm_->activateWindow();
}

void TMainForm::Options1Click() {
    if (!options_) return;
    options_->show();
    options_->raise();
    options_->activateWindow();
}

// Searches again at each call and keeps no result. If nothing is found, the message lists the
// places searched; if the file exists but cannot be opened, it names the path.
void TMainForm::QuickQuide1Click() {
    const QString path = findQuickGuide(quickGuide_.programFolder);
    if (path.isEmpty()) {
        const QString places = quickGuidePlaces(quickGuide_.programFolder).join("\n");
        prompts_.showMessage(tr("The Quick Guide is not installed. It was looked for in:\n%1")
                                 .arg(places)
                                 .toStdString(),
                             "Warning");
        return;
    }
    if (!quickGuide_.open(QUrl::fromLocalFile(path)))
        prompts_.showMessage(
            tr("No program could open the Quick Guide:\n%1").arg(path).toStdString(), "Warning");
}

void TMainForm::About1Click() {
    if (about_) about_->showCentred();
}

// --- tray icon ---

bool TMainForm::trayIconVisible() const {
    return trayIcon_ && trayIcon_->isVisible();
}

void TMainForm::setTrayIconVisible(bool visible) {
    if (!trayIcon_) return;
    // A desktop without a tray keeps the icon hidden; minimising then works as usual.
    trayIcon_->setVisible(visible && QSystemTrayIcon::isSystemTrayAvailable());
}

void TMainForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Without a visible tray icon the window is minimised as usual; hiding it would leave the user
    // no way to get it back.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && trayIconVisible()) {
        TrayIcon1Minimize();
        // Hiding waits for the next turn of the event loop, when the state change is over. The
        // second test is for a window restored in the meantime.
        QTimer::singleShot(0, this, [this] {
            if (isMinimized()) hide();  // off the taskbar while in the tray
        });
    }
}

// Makes the tool tip from the channel names of each device whose port is open, one name to a line.
void TMainForm::TrayIcon1Minimize() {
    if (!manager_) return;
    QString hint;
    for (int d = 0; d < manager_->deviceCount(); ++d) {
        if (!manager_->thread(d).IsPortOpen()) continue;
        for (const std::string& name : manager_->channelList(d))
            hint += QString::fromStdString(name) + '\n';
    }
    // A text that reaches the limit is dropped whole, not cut, and the icon keeps the tip it had.
    if (hint.size() >= kTrayHintLimit) return;
    trayHint_ = hint;
    trayIcon_->setToolTip(hint);
}

void TMainForm::Restore1Click() {
    // Undoes both the minimised state and the hide() of changeEvent.
    showNormal();
    raise();
    activateWindow();
}

void TMainForm::Exit2Click() {
    // Goes through closeEvent, so the exit question is asked here too.
    close();
}

// --- hints ---

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    // A resize of the viewport changes the room for the columns, so they are fitted again after
    // the pause.
    if (event->type() == QEvent::Resize && watched == ui_->ListViewMain->viewport())
        listWidthTimer_.start();
    if (event->type() == QEvent::Enter) {
        // Limited to widgets of this window, so other windows do not write here. A widget without
        // a tool tip empties the panel.
        if (auto* w = qobject_cast<QWidget*>(watched); w && w->window() == this)
            panels_[0]->setText(w->toolTip());
    }
    return QMainWindow::eventFilter(watched, event);
}

// --- closing ---

void TMainForm::closeEvent(QCloseEvent* event) {
    // Once closing is accepted, a further close event passes without a second question.
    if (closeAccepted_ || FormCloseQuery()) {
        event->accept();
        return;
    }
    event->ignore();
}

// Asks, stops the channels, reports records that could not be written and accepts the close. True
// means that the window may go.
bool TMainForm::FormCloseQuery() {
    if (closeAccepted_) return true;
    const bool ask = options_ && options_->AskToSaveOnExit;
    ShellPrompts::Answer answer;
    if (!ask) {
        answer = prompts_.askOkCancel(tr("Are you sure to exit?").toStdString(), "Tessarin");
    } else {
        // No: the next start loads nothing.
        answer = prompts_.askYesNoCancel(tr("Load all data on startup?").toStdString(), "Tessarin",
                                         Destroys::kNo);
    }
    // Comes before channelStop, so a cancelled exit leaves the channels running.
    if (answer == ShellPrompts::Answer::Cancel) return false;
    // Must run before the next test, as it is what fills unwritten_.
    channelStop();
    // Closing goes on: the records are gone either way, but the user must know.
    if (!unwritten_.empty()) prompts_.showMessage(unwritten_, "Error");
    if (answer == ShellPrompts::Answer::No && manager_) manager_->ClearStartupConfiguration();
    acceptClose();
    return true;
}

// acceptClose sets closeAccepted_ before close() is called, so closeEvent accepts without asking.
void TMainForm::closeWithoutQuestion() {
    if (closeAccepted_) return;
    channelStop();
    acceptClose();
    close();
}

void TMainForm::channelStop() {
    // Both ways of closing come here; the flag makes the stop happen once.
    if (stopped_) return;
    stopped_ = true;
    Timer1.stop();
    if (manager_) {
        unwritten_ = unwrittenSummary(manager_->StopAllChannels());
        // Applies what was still queued when the channels stopped, as the timer will not run
        // again.
        drainDeliveries();
    }
    // With the notifier disabled, messageShown no longer starts the timer either, so no further
    // drain follows.
    if (deliveryNotice_) deliveryNotice_->setEnabled(false);
    deliveryTimer_.stop();
}

void TMainForm::acceptClose() {
    // Set before closed() is emitted, so a slot that closes the window again is let straight
    // through.
    closeAccepted_ = true;
    settings_.setGeometry(saveGeometry());
    if (trayIcon_) trayIcon_->hide();
    emit closed();
}

}  // namespace tessarin
