#pragma once
#include <QString>
#include <functional>
#include <memory>

#include "app/demo_setup.h"
#include "app/ui/app_settings.h"
#include "channels/channel_manager.h"

namespace tessarin {

class MessageBoxPrompts;
class MqttClient;
class Publisher;
class QtChannelViews;
class ShellPrompts;
class TAboutBox;
class TAddNewDeviceForm;
class TFormOptions;
class TFormWrite2Register;
class TComportForm;
class TFormEthernetList;
class TMainForm;

struct SessionOptions {
    QString home;                     // the program folder; empty: the default one
    bool demo = false;                // simulated slaves, and demo channels in an empty folder
    QString executable;               // the full path that "Start at logon" starts
    ShellPrompts* prompts = nullptr;  // default: message boxes
    // The publisher's MQTT client; default: MakeMqttClient().
    std::function<std::unique_ptr<MqttClient>()> mqttClient;
};

// The program's windows and its channel manager, created in the program entry's order and
// ended in the reverse: after the close path, the polling threads are joined before any
// window goes.
class TessarinSession {
public:
    explicit TessarinSession(SessionOptions options);
    ~TessarinSession();
    TessarinSession(const TessarinSession&) = delete;
    TessarinSession& operator=(const TessarinSession&) = delete;

    // Creates every window and runs the start-up loading; false with `error` when the
    // program folder or the demo slaves cannot be used.
    bool create(QString& error);
    // Shows the main window (its first showing starts the timers).
    void show();
    // Joins the polling threads, then lets the windows go. Runs by itself at destruction.
    void end();

    const ProgramPaths& paths() const { return paths_; }
    AppSettings& settings() { return *settings_; }
    TMainForm* mainForm() const { return mainForm_.get(); }
    TFormOptions* options() const { return optionsForm_.get(); }
    TAboutBox* about() const { return about_.get(); }
    TAddNewDeviceForm* wizard() const { return wizard_.get(); }
    TFormWrite2Register* writeForm() const { return writeForm_.get(); }
    TComportForm* comportForm() const { return comportForm_.get(); }
    TFormEthernetList* ethernetForm() const { return ethernetForm_.get(); }
    ChannelManager* manager() const { return manager_.get(); }
    QtChannelViews* views() const { return views_.get(); }
    Publisher* publisher() const { return publisher_.get(); }

private:
    void startPublishing();

    SessionOptions config_;
    ProgramPaths paths_;
    std::unique_ptr<MessageBoxPrompts> ownPrompts_;
    ShellPrompts* prompts_;
    std::unique_ptr<AppSettings> settings_;
    bool ended_ = false;
    DemoSlaves demoSlaves_;
    std::unique_ptr<TMainForm> mainForm_;
    std::unique_ptr<TFormOptions> optionsForm_;
    std::unique_ptr<QtChannelViews> views_;
    std::unique_ptr<ChannelManager> manager_;
    std::unique_ptr<Publisher> publisher_;
    std::unique_ptr<TAddNewDeviceForm> wizard_;
    std::unique_ptr<TAboutBox> about_;
    std::unique_ptr<TFormWrite2Register> writeForm_;
    std::unique_ptr<TComportForm> comportForm_;
    std::unique_ptr<TFormEthernetList> ethernetForm_;
};

class SingleInstance;
// The single-instance check of the program entry: false, after telling the user, when
// another instance runs for this user and program folder.
bool claimSingleInstance(SingleInstance& instance, ShellPrompts& prompts);

// The program entry: single instance, command line, windows, message loop. Returns the
// exit code.
int RunTessarin(int argc, char** argv);

}  // namespace tessarin
