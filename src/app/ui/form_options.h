#pragma once
#include <QDialog>
#include <functional>
#include <memory>

#include "app/ui/app_settings.h"

namespace Ui {
class TFormOptions;
}

namespace tessarin {

// The options dialog: four start-up and exit options, stored on OK. Created hidden once;
// closing hides it, so its boxes keep their state between showings.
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

public slots:
    void Button1Click();
    void Button2Click();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void copyBoxesToCurrentValues();

    std::unique_ptr<Ui::TFormOptions> ui_;
    AppSettings& settings_;
    std::function<void(bool)> trayHandler_;
};

}  // namespace tessarin
