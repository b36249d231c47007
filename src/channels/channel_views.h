#pragma once
#include <string>
#include <vector>

#include "channels/main_list.h"

namespace tessarin {

struct ChartSettings;

// The wizard's toolbar and page state that the channel manager sets.
struct WizardState {
    bool visible = false;
    bool editable = true;      // the four page group boxes and the "Chart" page's list
    bool startEnabled = true;  // "Start Logging"
    bool stopEnabled = false;  // "Stop Logging"
    bool openEnabled = true;   // "Open From File"
};

// How the channel manager reaches the windows. The application implements it with Qt; tests
// record the calls; the headless runner ignores most of them. Every call comes on the thread
// that owns the channel manager.
class ChannelViews {
public:
    virtual ~ChannelViews() = default;
    // groups tree
    virtual void treeNodeAdded(int id, int parentId, const std::string& text) {}
    virtual void treeNodeRemoved(int id) {}
    virtual void treeExpanded() {}
    // channel list `ListViewMain`
    virtual void listRowAdded(const MainListRow& row) {}
    virtual void listRowRemoved(int index) {}
    virtual void listValueSet(int index, const std::string& value) {}
    // The row's state and reply counts changed.
    virtual void listStatusSet(int index, const MainListRow& row) {}
    // chart windows, by device index and slot index
    virtual void chartWindowCreated(int device, int slot, const std::string& caption,
                                    const std::string& leftAxisCaption) {}
    virtual void chartWindowDestroyed(int device, int slot) {}
    virtual void chartWindowShown(int device, int slot) {}
    virtual void chartSettingsApplied(int device, int slot, const ChartSettings& settings) {}
    virtual void chartDataChanged(int device, int slot) {}
    virtual void titleAnimationStopped() {}
    // the wizard
    virtual void wizardStateChanged(const WizardState& state) {}
    virtual void chartPageItemAdded(const std::string& caption) {}
    virtual void chartPageItemsRemoved(const std::string& caption) {}
    virtual void portListFilled(const std::vector<std::string>& ports) {}
    // the splash window of start-up loading
    virtual void splashCreated(bool shown) {}
    virtual void splashProgress(int bar, int minimum, int maximum, int position) {}
    virtual void splashClosed() {}
    // texts for the user: the message panel and the start-up report
    virtual void messageShown(const std::string& text) {}
};

// Which answer of a question deletes or overwrites data. Enter never gives that answer: a
// question whose Yes destroys answers No to Enter.
enum class Destroys { kNothing, kYes, kNo };

// The answer Enter gives to a Yes/No question.
constexpr bool enterAnswersYes(Destroys destroys) {
    return destroys != Destroys::kYes;
}

// Questions and warnings; the application shows message boxes, tests answer.
class Prompts {
public:
    virtual ~Prompts() = default;
    // Yes/No question; true for Yes. Every caller says what an answer destroys.
    virtual bool askYesNo(const std::string& text, const std::string& title, Destroys destroys) = 0;
    virtual void showMessage(const std::string& text, const std::string& title) = 0;
};

}  // namespace tessarin
