/*
 * Keeps the options and window geometry in an INI file, and the start-at-logon choice as the
 * presence of a desktop entry. SettingsLocation fixes both paths; each access then opens its own
 * QSettings, whose destructor writes any changes out.
 */
#include "app/ui/app_settings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include "app/autostart_entry.h"

namespace tessarin {

namespace {
constexpr char kGroup[] = "Tessarin";
}

SettingsLocation SettingsLocation::forHome(const QString& home, const QString& executable) {
    SettingsLocation l;
    l.executable = executable;
    if (!home.isEmpty()) {
        // Made absolute so that a later change of working directory does not move the files. A
        // home of /data gives /data/Tessarin.ini and /data/autostart/tessarin.desktop.
        const QString base = QDir(home).absolutePath();
        l.iniFile = base + "/Tessarin.ini";
        l.autostartFile = base + "/autostart/tessarin.desktop";
    } else {
        const QString config =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        l.iniFile = config + "/Gorm/Tessarin.ini";
        l.autostartFile = config + "/autostart/tessarin.desktop";
    }
    return l;
}

std::optional<bool> AppSettings::value(const char* name) const {
    QSettings s(location_.iniFile, QSettings::IniFormat);
    s.beginGroup(kGroup);
    // Keeps a key that was never stored apart from a stored 0, so the caller chooses the default.
    if (!s.contains(name)) return std::nullopt;
    return s.value(name).toInt() != 0;
}

StartupFlags AppSettings::ReadStartupOptions() const {
    StartupFlags f;
    f.startAtLogon = startAtLogon();
    f.showSplash = value("ShowSplash").value_or(false);
    // A 1 under this key means the icon is shown. setValues writes it in the same sense, so the
    // two must stay in step.
    f.showTrayIcon = value("HideIconTray").value_or(false);
    return f;
}

void AppSettings::setValues(bool showSplash, bool showTrayIcon, bool autoSaveSettings) {
    QSettings s(location_.iniFile, QSettings::IniFormat);
    s.beginGroup(kGroup);
    s.setValue("ShowSplash", showSplash ? 1 : 0);
    s.setValue("HideIconTray", showTrayIcon ? 1 : 0);
    s.setValue("AutoSaveSettings", autoSaveSettings ? 1 : 0);
}

bool AppSettings::startAtLogon() const {
    return autostartEntryExists(location_.autostartFile.toStdString());
}

void AppSettings::setStartAtLogon(bool on) {
    const std::string file = location_.autostartFile.toStdString();
    if (on)
        writeAutostartEntry(file, location_.executable.toStdString());
    else
        removeAutostartEntry(file);
}

QByteArray AppSettings::geometry() const {
    QSettings s(location_.iniFile, QSettings::IniFormat);
    // Empty when no geometry has been stored yet.
    return s.value("MainWindow/Geometry").toByteArray();
}

void AppSettings::setGeometry(const QByteArray& geometry) {
    QSettings s(location_.iniFile, QSettings::IniFormat);
    s.setValue("MainWindow/Geometry", geometry);
}

}  // namespace tessarin
