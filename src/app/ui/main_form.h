#pragma once
#include <QMainWindow>
#include <QSystemTrayIcon>
#include <QTimer>
#include <map>
#include <memory>

#include "app/ui/quick_guide.h"
#include "channels/channel_views.h"
#include "channels/program_paths.h"

namespace Ui {
class TMainForm;
}
class QTreeWidgetItem;
class QMenu;
class QSocketNotifier;

namespace tessarin {

class AppSettings;
class ChannelManager;
class MainListModel;
class ShellPrompts;
class StatusPanel;
class TAboutBox;
class TAddNewDeviceForm;
class TFormOptions;
class TGraphForm;
class TFormWrite2Register;
class TComportForm;

// The program's frame: header, groups tree, the Main, Charts and Channels pages, status
// bar, menus and tray icon. It shows what the channel manager reports and drains what the
// polling threads deliver.
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kDrainIntervalMs = 40;
    static constexpr int kTrayHintLimit = 64;

    TMainForm(ProgramPaths paths, AppSettings& settings, ShellPrompts& prompts,
              QWidget* parent = nullptr);
    ~TMainForm() override;

    const ProgramPaths& paths() const { return paths_; }
    // The windows created after this one, in the program entry's order.
    void setOptionsForm(TFormOptions* options);
    void setAboutBox(TAboutBox* about) { about_ = about; }
    void setWizard(TAddNewDeviceForm* wizard) { wizard_ = wizard; }
    void setWriteForm(TFormWrite2Register* form) { writeForm_ = form; }
    void setComportForm(TComportForm* form) { comportForm_ = form; }
    // Where Help > Quick Guide looks and what opens the file.
    QuickGuideLauncher& quickGuide() { return quickGuide_; }
    void setManager(ChannelManager* manager);
    // The Charts page and the title chart (the title chart animates itself while shown).
    void setChartsPage(QWidget* page);
    void setTitleChart(QWidget* chart);

    // --- what the channel manager shows ---
    void treeNodeAdded(int id, int parentId, const std::string& text);
    void treeNodeRemoved(int id);
    void treeExpanded();
    void listRowAdded(const MainListRow& row);
    void listRowRemoved(int index);
    void listValueSet(int index, const std::string& value);
    void listStatusSet(int index, const MainListRow& row);
    void chartWindowCreated(int device, int slot, const std::string& caption,
                            const std::string& leftAxisCaption);
    void chartWindowDestroyed(int device, int slot);
    void chartWindowShown(int device, int slot);
    void chartSettingsApplied(int device, int slot, const ChartSettings& settings);
    void chartDataChanged(int device, int slot);
    void titleAnimationStopped();
    void messageShown(const std::string& text);
    // Publishing's state in its own status panel; empty hides the panel (publishing off).
    void publishingShown(const std::string& text);

    // Applies every queued delivery, then repaints what changed once.
    void drainDeliveries();
    // Whether a drain is waiting to run: only after deliveries came.
    bool drainPending() const { return deliveryTimer_.isActive(); }

    // --- tray icon ---
    void setTrayIconVisible(bool visible);
    bool trayIconVisible() const;
    QSystemTrayIcon* trayIcon() const { return trayIcon_; }
    QString trayHint() const { return trayHint_; }

    // --- state for the rest of the program and for tests ---
    TGraphForm* chartWindow(int device, int slot) const;
    QWidget* frontChartWindow() const;
    MainListModel* listModel() const { return listModel_; }
    StatusPanel* statusPanel(int index) const;
    StatusPanel* publishingPanel() const { return publishingPanel_; }
    int messageClearCount() const { return MessageClearCount; }
    bool closeAccepted() const { return closeAccepted_; }
    // What the channel stop could not write, for the user; empty when every record is on disk.
    const std::string& unwrittenRecords() const { return unwritten_; }

    // Closes as OK does, without a question: signals and the end of the desktop session.
    void closeWithoutQuestion();
    // The close path; true when the window may close.
    bool FormCloseQuery();

signals:
    // The close was accepted: the channels are stopped and their records written.
    void closed();

public slots:
    void TreeView1Change();
    void ListViewMainColumnClick(int column);
    void Timer1Timer();
    void SpeedButton4Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void Label1Click();
    void WriteData1Click();
    void ComPortSettings1Click();
    void Options1Click();
    void QuickQuide1Click();
    void About1Click();
    void TrayIcon1Minimize();
    void Restore1Click();
    void Exit2Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void watchDeliveries();
    void channelStop();
    void acceptClose();
    void showClock();
    void setupHeader();
    void setupTree();
    void setupList();
    void fitListColumns();
    void setupStatusBar();
    void setupTray();
    void disableLaterCommands();
    QTreeWidgetItem* nodeItem(int id) const;

    std::unique_ptr<Ui::TMainForm> ui_;
    ProgramPaths paths_;
    AppSettings& settings_;
    ShellPrompts& prompts_;
    ChannelManager* manager_ = nullptr;
    TFormWrite2Register* writeForm_ = nullptr;
    TComportForm* comportForm_ = nullptr;
    TFormOptions* options_ = nullptr;
    TAboutBox* about_ = nullptr;
    TAddNewDeviceForm* wizard_ = nullptr;
    QuickGuideLauncher quickGuide_ = QuickGuideLauncher::forThisProgram();
    MainListModel* listModel_;
    StatusPanel* panels_[3] = {};
    StatusPanel* publishingPanel_ = nullptr;
    QWidget* titleChart_ = nullptr;
    QWidget* chartsPage_ = nullptr;
    QSystemTrayIcon* trayIcon_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    QString trayHint_;
    QTimer Timer1;
    QTimer deliveryTimer_;  // single shot: runs only while deliveries wait
    QSocketNotifier* deliveryNotice_ = nullptr;
    QTimer listWidthTimer_;
    std::map<int, TGraphForm*> chartWindows_;
    std::map<int, QTreeWidgetItem*> nodes_;
    QString pendingMessage_;
    std::string unwritten_;
    bool messagePending_ = false;
    int MessageClearCount = 0;
    bool shownOnce_ = false;
    bool closeAccepted_ = false;
    bool stopped_ = false;
};

}  // namespace tessarin
