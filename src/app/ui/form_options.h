#pragma once
#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/app_settings.h"
#include "publish/publish_settings.h"

namespace Ui {
class TFormOptions;
}
class QLineEdit;

namespace tessarin {

// The options dialog: four start-up and exit options, and the publishing settings of
// publish.ini, stored on OK. Created hidden once; closing hides it, so its boxes keep their
// state between showings.
class TFormOptions : public QDialog {
    Q_OBJECT
public:
    explicit TFormOptions(AppSettings& settings, QWidget* parent = nullptr);
    ~TFormOptions() override;

    // The current values the rest of the program consults; all false until first loaded.
    bool StartAtLogon = false;
    bool ShowSplashScreen = false;
    bool ShowTrayIcon = false;
    bool AskToSaveOnExit = false;

    // The main window's first showing: stored values into the current values, an absent
    // value leaving its current value as it was.
    void loadCurrentValues();
    // Called by OK with the new ShowTrayIcon.
    void setTrayHandler(std::function<void(bool)> handler) { trayHandler_ = std::move(handler); }
    // The publish.ini the Publishing page edits; without one the page stays disabled.
    void setPublishSettingsFile(std::string path);

public slots:
    void Button1Click();
    void Button2Click();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void copyBoxesToCurrentValues();
    void showPublishSettings(const PublishSettings& settings);
    PublishSettings publishSettingsOfPage() const;
    void showPublishProblems(const std::vector<std::string>& problems);
    // False, with the problems shown on the page, when the page's settings cannot be stored.
    bool storePublishSettings();
    void browse(QLineEdit* edit, const QString& title);

    std::unique_ptr<Ui::TFormOptions> ui_;
    AppSettings& settings_;
    std::function<void(bool)> trayHandler_;
    std::string publishFile_;
    PublishSettings shownPublish_;  // as the page was filled: unchanged settings are not written
};

}  // namespace tessarin
