/*
 * Shows the stored options each time the dialog opens and writes them back on OK. The four
 * start-up and exit options go through the shared AppSettings, the publishing page through the
 * file named by setPublishSettingsFile. showEvent fills both parts and keeps the publish settings
 * as shownPublish_, which is later the base for reading the page and the test for changes. OK
 * stores the publish settings first and goes no further if they are refused. Button2 only hides
 * the dialog, and the next showing lays the stored values over the boxes again.
 */
#include "app/ui/form_options.h"

#include <QFileDialog>
#include <QFileInfo>

#include "ui_form_options.h"

namespace tessarin {

TFormOptions::TFormOptions(AppSettings& settings, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TFormOptions>()), settings_(settings) {
    ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    connect(ui_->Button1, &QPushButton::clicked, this, &TFormOptions::Button1Click);
    connect(ui_->Button2, &QPushButton::clicked, this, &TFormOptions::Button2Click);
    // The lambdas copy the edit pointer and the title literal, so nothing refers to this array
    // once the constructor returns.
    const std::pair<QPushButton*, std::pair<QLineEdit*, const char*>> browsers[] = {
        {ui_->ButtonBrowsePasswordFile, {ui_->EditPasswordFile, "Password file"}},
        {ui_->ButtonBrowseCaFile, {ui_->EditCaFile, "CA file"}},
        {ui_->ButtonBrowseCertFile, {ui_->EditCertFile, "Client certificate"}},
        {ui_->ButtonBrowseKeyFile, {ui_->EditKeyFile, "Client key"}},
    };
    for (const auto& [button, target] : browsers)
        connect(button, &QPushButton::clicked, this,
                [this, edit = target.first, title = target.second] { browse(edit, tr(title)); });
    // The placeholders show what publishSettingsOfPage puts in for an emptied field.
    ui_->EditClientId->setPlaceholderText(QString::fromStdString(DefaultClientId()));
    ui_->EditTopicPrefix->setPlaceholderText(QString::fromStdString(DefaultTopicPrefix()));
    ui_->TabPublishing->setEnabled(false);
}

// Only keeps the path and switches the page on or off; the fields are filled from the file at the
// next showEvent.
void TFormOptions::setPublishSettingsFile(std::string path) {
    publishFile_ = std::move(path);
    ui_->TabPublishing->setEnabled(!publishFile_.empty());
}

// Starts in the folder of the file already named: "/etc/ssl/ca.pem" opens "/etc/ssl". A cancelled
// dialog returns an empty string, and the field then keeps its text.
void TFormOptions::browse(QLineEdit* edit, const QString& title) {
    const QString start =
        edit->text().isEmpty() ? QString() : QFileInfo(edit->text()).absolutePath();
    const QString chosen = QFileDialog::getOpenFileName(this, title, start);
    if (!chosen.isEmpty()) edit->setText(chosen);
}

void TFormOptions::showPublishSettings(const PublishSettings& s) {
    shownPublish_ = s;
    ui_->CheckPublishEnabled->setChecked(s.enabled);
    ui_->EditBroker->setText(QString::fromStdString(s.broker));
    ui_->EditClientId->setText(QString::fromStdString(s.clientId));
    ui_->EditUsername->setText(QString::fromStdString(s.username));
    ui_->EditPasswordFile->setText(QString::fromStdString(s.passwordFile));
    ui_->EditCaFile->setText(QString::fromStdString(s.caFile));
    ui_->EditCertFile->setText(QString::fromStdString(s.certFile));
    ui_->EditKeyFile->setText(QString::fromStdString(s.keyFile));
    ui_->EditTopicPrefix->setText(QString::fromStdString(s.topicPrefix));
    ui_->ComboQos->setCurrentIndex(s.qos);
    ui_->ComboFormat->setCurrentIndex(s.format == PublishFormat::influx ? 1 : 0);
    ui_->CheckRetain->setChecked(s.retain);
}

// Starts from the settings last shown, so a member without a field here keeps its value and does
// not count as a change.
PublishSettings TFormOptions::publishSettingsOfPage() const {
    PublishSettings s = shownPublish_;
    s.enabled = ui_->CheckPublishEnabled->isChecked();
    s.broker = ui_->EditBroker->text().trimmed().toStdString();
    // An emptied field is the default again.
    s.clientId = ui_->EditClientId->text().trimmed().toStdString();
    if (s.clientId.empty()) s.clientId = DefaultClientId();
    // Not trimmed, unlike the other text fields: blanks at either end stay part of the name.
    s.username = ui_->EditUsername->text().toStdString();
    s.passwordFile = ui_->EditPasswordFile->text().trimmed().toStdString();
    s.caFile = ui_->EditCaFile->text().trimmed().toStdString();
    s.certFile = ui_->EditCertFile->text().trimmed().toStdString();
    s.keyFile = ui_->EditKeyFile->text().trimmed().toStdString();
    s.topicPrefix = ui_->EditTopicPrefix->text().trimmed().toStdString();
    if (s.topicPrefix.empty()) s.topicPrefix = DefaultTopicPrefix();
    // Any index but 0 reads as 1, also -1 for no selection.
    s.qos = ui_->ComboQos->currentIndex() == 0 ? 0 : 1;
    s.format = ui_->ComboFormat->currentIndex() == 1 ? PublishFormat::influx : PublishFormat::json;
    s.retain = ui_->CheckRetain->isChecked();
    return s;
}

void TFormOptions::showPublishProblems(const std::vector<std::string>& problems) {
    QStringList lines;
    for (const std::string& p : problems) lines << QString::fromStdString(p);
    ui_->LabelPublishProblems->setText(lines.join('\n'));
    ui_->LabelPublishProblems->setVisible(!lines.isEmpty());
}

// True also when there is nothing to write. A default client ID that is shown and then emptied
// reads as the default again, so the page equals shownPublish_ and the file is left alone.
bool TFormOptions::storePublishSettings() {
    if (publishFile_.empty()) return true;
    const PublishSettings s = publishSettingsOfPage();
    if (s == shownPublish_) return true;
    std::vector<PublishSettingsProblem> problems;
    if (WritePublishSettings(publishFile_, s, &problems)) {
        // The stored settings become the new base, so a second OK without edits does not write
        // again.
        shownPublish_ = s;
        showPublishProblems({});
        return true;
    }
    std::vector<std::string> texts;
    for (const PublishSettingsProblem& p : problems) texts.push_back(p.text);
    showPublishProblems(texts);
    // The page comes forward first, as a field on a hidden page cannot take the keyboard focus.
    ui_->PageControl1->setCurrentWidget(ui_->TabPublishing);
    const std::pair<const char*, QWidget*> fields[] = {
        {"Enabled", ui_->CheckPublishEnabled},
        {"Broker", ui_->EditBroker},
        {"ClientId", ui_->EditClientId},
        {"Username", ui_->EditUsername},
        {"PasswordFile", ui_->EditPasswordFile},
        {"CaFile", ui_->EditCaFile},
        {"CertFile", ui_->EditCertFile},
        {"KeyFile", ui_->EditKeyFile},
        {"TopicPrefix", ui_->EditTopicPrefix},
        {"Qos", ui_->ComboQos},
        {"Format", ui_->ComboFormat},
        {"Retain", ui_->CheckRetain},
    };
    // The first problem decides the focus, so a failed write must report at least one. A key that
    // is not in the table leaves the focus where it is.
    for (const auto& [key, widget] : fields)
        if (problems.front().key == key) widget->setFocus();
    return false;
}

// Defined here because unique_ptr needs the complete Ui::TFormOptions to delete it, and the header
// only declares that class.
TFormOptions::~TFormOptions() = default;

void TFormOptions::loadCurrentValues() {
    StartAtLogon = settings_.startAtLogon();
    ShowSplashScreen = settings_.value("ShowSplash").value_or(ShowSplashScreen);
    // Taken without negation: a stored 1 means that the icon is shown.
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
    if (!publishFile_.empty()) {
        std::vector<std::string> problems;
        showPublishSettings(ReadPublishSettings(publishFile_, problems));
        showPublishProblems(problems);
    } else {
        // Clears the label of problems left from an earlier showing.
        showPublishProblems({});
    }
    QDialog::showEvent(event);
}

void TFormOptions::copyBoxesToCurrentValues() {
    StartAtLogon = ui_->CheckStartLogon->isChecked();
    ShowSplashScreen = ui_->CheckShowSplash->isChecked();
    ShowTrayIcon = ui_->CheckHideIconTray->isChecked();
    AskToSaveOnExit = ui_->ckExitWarning->isChecked();
}

void TFormOptions::Button1Click() {
    // First, because it is the step that can refuse: a return here leaves the other options
    // unstored too.
    if (!storePublishSettings()) return;  // the dialog stays open on the named problems
    settings_.setStartAtLogon(ui_->CheckStartLogon->isChecked());
    settings_.setValues(ui_->CheckShowSplash->isChecked(), ui_->CheckHideIconTray->isChecked(),
                        ui_->ckExitWarning->isChecked());
    copyBoxesToCurrentValues();
    // After the copy, since the handler is given the new ShowTrayIcon.
    if (trayHandler_) trayHandler_(ShowTrayIcon);
    hide();
}

void TFormOptions::Button2Click() {
    hide();
}

// Escape and the window's close button arrive here through QDialog. The base reject is not called,
// so the dialog hides without emitting rejected or finished.
void TFormOptions::reject() {
    Button2Click();
}

}  // namespace tessarin
