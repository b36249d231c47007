#pragma once
#include <memory>

#include "channels/channel_views.h"

namespace tessarin {

class TFormSplash;
class TMainForm;

// The channel manager's views port on the main window and the splash window. Calls come on
// the user-interface thread; the polling threads reach the window only through the
// delivery queue that the main window drains.
class QtChannelViews final : public ChannelViews {
public:
    explicit QtChannelViews(TMainForm& form);
    ~QtChannelViews() override;
    // After this, nothing reaches the window (it is about to go).
    void detach() { form_ = nullptr; }
    TFormSplash* splash() const { return splash_.get(); }
    bool splashWasShown() const { return splashWasShown_; }

    void treeNodeAdded(int id, int parentId, const std::string& text) override;
    void treeNodeRemoved(int id) override;
    void treeExpanded() override;
    void listRowAdded(const MainListRow& row) override;
    void listRowRemoved(int index) override;
    void listValueSet(int index, const std::string& value) override;
    void listStatusSet(int index, const MainListRow& row) override;
    void chartWindowCreated(int device, int slot, const std::string& caption,
                            const std::string& leftAxisCaption) override;
    void chartWindowDestroyed(int device, int slot) override;
    void chartWindowShown(int device, int slot) override;
    void chartSettingsApplied(int device, int slot, const ChartSettings& settings) override;
    void chartDataChanged(int device, int slot) override;
    void titleAnimationStopped() override;
    void splashCreated(bool shown) override;
    void splashProgress(int bar, int minimum, int maximum, int position) override;
    void splashClosed() override;
    void messageShown(const std::string& text) override;

private:
    TMainForm* form_;
    std::unique_ptr<TFormSplash> splash_;
    bool splashWasShown_ = false;
};

}  // namespace tessarin
