#pragma once
#include <QColor>
#include <QDialog>
#include <functional>
#include <memory>
#include <string>

namespace Ui {
class TAddNewDeviceForm;
}
class QFrame;
class QPushButton;

namespace tessarin {

class ChannelManager;
class LogFolderTree;
class Prompts;

// The dialogs the wizard opens besides message boxes; the program uses Qt's, tests answer.
struct WizardDialogs {
    // The text input box; false when cancelled.
    std::function<bool(const QString& caption, const QString& prompt, QString& text)> inputText;
    // The file open dialog over channel files, starting in `folder`; empty when cancelled.
    std::function<QString(const QString& folder)> openChannelFile;
    // The colour dialog, fully open; false when cancelled.
    std::function<bool(QColor& colour)> chooseColour;
};

// The channel wizard: the window over the channel manager's wizard fields and actions. It
// maps its controls onto the manager's `WizardFields` before every action and shows the
// manager's state after it; it keeps no channel state of its own.
class TAddNewDeviceForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPageCount = 4;

    TAddNewDeviceForm(ChannelManager& manager, QWidget* parent = nullptr);
    ~TAddNewDeviceForm() override;

    void setDialogs(WizardDialogs dialogs);
    const WizardDialogs& dialogs() const { return dialogs_; }

    void OpenForNewChannel();
    void OpenForChannel(int device, int slot);
    void SetEditable(bool editable);
    void RefreshPages();
    void showPage(int page);
    // The node text as the Ethernet node dialog sets it.
    void setNodeText(const QString& text);

signals:
    // "Conf." with a node text, and "Add New": the Ethernet node dialog's business.
    void nodeSettingsRequested(const QString& nodeText);
    void newNodeRequested();
    // "Configure": the serial settings of the chosen port.
    void portSettingsRequested(const QString& portName);
    // "Write Single Register" for the channel shown, its fields already in the manager.
    void writeRegisterRequested();

public slots:
    void BPreviousClick();
    void BNextClick();
    void OpenDeviceFileClick();
    void SaveDevice2FileClick();
    void AddChannelClick();
    void StopChannelClick();
    void DeleteChannelClick();
    void RadioGroup1Click();
    // Enables the word order for the types that span registers.
    void IOTypeChange();
    void TabSheetChartShow();
    void TabSheetOtherShow();
    void Button5Click();
    void Button6Click();
    void ConfigureBtnClick();
    void WriteRegisterClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setupFilters();
    void setupLabels();
    void setupAccessibleNames();
    void setupColourButtons();
    // The wizard's controls into the manager's fields, and back.
    void writeFields();
    void readFields();
    // The manager's toolbar, page and "Chart" list state onto the window.
    void showState();
    void fillPortList();
    // The known Ethernet nodes, keeping the one shown.
    void fillNodeList();
    void showNode(const QString& nodeText);
    void fillGroupList();
    void fillChartList();
    void showSwatches();
    void chooseColour(int which);
    bool channelRunning() const;
    QWidget* fieldNamed(const std::string& key) const;
    QWidget* nextField(QWidget* page, QWidget* from) const;
    // Runs a manager action between writing the fields and showing its outcome.
    void act(const std::function<void()>& action);

    std::unique_ptr<Ui::TAddNewDeviceForm> ui_;
    ChannelManager& manager_;
    WizardDialogs dialogs_;
    LogFolderTree* folders_;
    QFrame* swatches_[4] = {};
    bool centred_ = false;
};

}  // namespace tessarin
