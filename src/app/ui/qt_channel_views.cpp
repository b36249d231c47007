/*
 * Passes the channel manager's view calls on to the main window, and runs the splash window
 * itself. The forwarding methods test form_ first, so after detach() they turn into no-ops while
 * the object itself may still be called. The splash calls do not depend on form_: they work on
 * splash_, which exists from splashCreated() to splashClosed().
 */
#include "app/ui/qt_channel_views.h"

#include "app/ui/main_form.h"
#include "app/ui/splash_form.h"

namespace tessarin {

QtChannelViews::QtChannelViews(TMainForm& form) : form_(&form) {}
QtChannelViews::~QtChannelViews() = default;

void QtChannelViews::treeNodeAdded(int id, int parentId, const std::string& text) {
    if (form_) form_->treeNodeAdded(id, parentId, text);
}
void QtChannelViews::treeNodeRemoved(int id) {
    if (form_) form_->treeNodeRemoved(id);
}
void QtChannelViews::treeExpanded() {
    if (form_) form_->treeExpanded();
}
void QtChannelViews::listRowAdded(const MainListRow& row) {
    if (form_) form_->listRowAdded(row);
}
void QtChannelViews::listRowRemoved(int index) {
    if (form_) form_->listRowRemoved(index);
}
void QtChannelViews::listValueSet(int index, const std::string& value) {
    if (form_) form_->listValueSet(index, value);
}
void QtChannelViews::listStatusSet(int index, const MainListRow& row) {
    if (form_) form_->listStatusSet(index, row);
}
void QtChannelViews::chartWindowCreated(int device, int slot, const std::string& caption,
                                        const std::string& leftAxisCaption) {
    if (form_) form_->chartWindowCreated(device, slot, caption, leftAxisCaption);
}
void QtChannelViews::chartWindowDestroyed(int device, int slot) {
    if (form_) form_->chartWindowDestroyed(device, slot);
}
void QtChannelViews::chartWindowShown(int device, int slot) {
    if (form_) form_->chartWindowShown(device, slot);
}
void QtChannelViews::chartSettingsApplied(int device, int slot, const ChartSettings& settings) {
    if (form_) form_->chartSettingsApplied(device, slot, settings);
}
void QtChannelViews::chartDataChanged(int device, int slot) {
    if (form_) form_->chartDataChanged(device, slot);
}
void QtChannelViews::titleAnimationStopped() {
    if (form_) form_->titleAnimationStopped();
}
void QtChannelViews::messageShown(const std::string& text) {
    if (form_) form_->messageShown(text);
}

// With shown false the window is still created but stays hidden; it takes progress values without
// painting them. A second call replaces the earlier splash window.
void QtChannelViews::splashCreated(bool shown) {
    splash_ = std::make_unique<TFormSplash>();
    if (shown) {
        // Nothing here sets this back, so splashWasShown() still answers true after the splash has
        // closed.
        splashWasShown_ = true;
        splash_->showNow();
    }
}

// Progress that comes before splashCreated() or after splashClosed() is dropped.
void QtChannelViews::splashProgress(int bar, int minimum, int maximum, int position) {
    if (splash_) splash_->setProgress(bar, minimum, maximum, position);
}

// Calling this twice, or with no splash created, does nothing. Afterwards splash() returns null,
// so callers must not keep its earlier pointer.
void QtChannelViews::splashClosed() {
    if (!splash_) return;
    splash_->hide();
    splash_.reset();
}

}  // namespace tessarin
