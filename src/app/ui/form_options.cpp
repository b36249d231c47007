#include "app/ui/form_options.h"

#include "ui_form_options.h"

namespace tessarin {

TFormOptions::TFormOptions(AppSettings& settings, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TFormOptions>()), settings_(settings) {
    ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    connect(ui_->Button1, &QPushButton::clicked, this, &TFormOptions::Button1Click);
    connect(ui_->Button2, &QPushButton::clicked, this, &TFormOptions::Button2Click);
}

TFormOptions::~TFormOptions() = default;

void TFormOptions::loadCurrentValues() {
    StartAtLogon = settings_.startAtLogon();
    ShowSplashScreen = settings_.value("ShowSplash").value_or(ShowSplashScreen);
    ShowTrayIcon = settings_.value("HideIconTray").value_or(ShowTrayIcon);
    AskToSaveOnExit = settings_.value("AutoSaveSettings").value_or(AskToSaveOnExit);
}

void TFormOptions::showEvent(QShowEvent* event) {
    ui_->CheckStartLogon->setChecked(settings_.startAtLogon());
    // A value never stored leaves its box as the user left it.
    if (auto v = settings_.value("ShowSplash")) ui_->CheckShowSplash->setChecked(*v);
    if (auto v = settings_.value("HideIconTray")) ui_->CheckHideIconTray->setChecked(*v);
    if (auto v = settings_.value("AutoSaveSettings")) ui_->ckExitWarning->setChecked(*v);
    copyBoxesToCurrentValues();
    QDialog::showEvent(event);
}

void TFormOptions::copyBoxesToCurrentValues() {
    StartAtLogon = ui_->CheckStartLogon->isChecked();
    ShowSplashScreen = ui_->CheckShowSplash->isChecked();
    ShowTrayIcon = ui_->CheckHideIconTray->isChecked();
    AskToSaveOnExit = ui_->ckExitWarning->isChecked();
}

void TFormOptions::Button1Click() {
    settings_.setStartAtLogon(ui_->CheckStartLogon->isChecked());
    settings_.setValues(ui_->CheckShowSplash->isChecked(), ui_->CheckHideIconTray->isChecked(),
                        ui_->ckExitWarning->isChecked());
    copyBoxesToCurrentValues();
    if (trayHandler_) trayHandler_(ShowTrayIcon);
    hide();
}

void TFormOptions::Button2Click() {
    hide();
}

void TFormOptions::reject() {
    Button2Click();
}

}  // namespace tessarin
