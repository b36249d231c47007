#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

namespace tessarin {

// The three flags of ReadStartupOptions, in its order.
struct StartupFlags {
    bool startAtLogon = false;
    bool showSplash = false;
    bool showTrayIcon = false;  // the stored value is named "HideIconTray"
};

// Where the persisted options live: an INI file with the stored value names, and the
// autostart entry whose presence is "Start at logon".
struct SettingsLocation {
    QString iniFile;
    QString autostartFile;
    QString executable;  // full path written into the autostart entry

    // Under `home` when the program folder was given, else the user's configuration folder.
    static SettingsLocation forHome(const QString& home, const QString& executable);
};

// The persisted start-up and exit options and the main window geometry.
class AppSettings {
public:
    explicit AppSettings(SettingsLocation location) : location_(std::move(location)) {}
    const SettingsLocation& location() const { return location_; }

    StartupFlags ReadStartupOptions() const;
    // A stored 0/1 value by its name ("ShowSplash", "HideIconTray", "AutoSaveSettings");
    // empty when absent. Any non-zero integer reads as on.
    std::optional<bool> value(const char* name) const;
    void setValues(bool showSplash, bool showTrayIcon, bool autoSaveSettings);
    bool startAtLogon() const;
    void setStartAtLogon(bool on);

    QByteArray geometry() const;
    void setGeometry(const QByteArray& geometry);

private:
    SettingsLocation location_;
};

}  // namespace tessarin
