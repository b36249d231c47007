#pragma once
// The whole program in the test process: channel files stored against the independent
// slave, then a session on that program folder, with questions answered from a script.
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell_prompts.h"
#include "app/ui/tessarin_session.h"
#include "channels/wizard_fields.h"
#include "e2e/pymodbus_slave.h"
#include "support/support.h"

namespace tessarin::test {

class ScriptedShellPrompts final : public ShellPrompts {
public:
    bool askYesNo(const std::string& text, const std::string& title, Destroys d) override {
        asked.push_back(text);
        titles.push_back(title);
        destroys.push_back(d);
        if (yesNo.empty()) return false;
        const bool yes = yesNo.front();
        yesNo.pop_front();
        return yes;
    }
    void showMessage(const std::string& text, const std::string& title) override {
        shown.push_back(title + ": " + text);
    }
    Answer askOkCancel(const std::string& text, const std::string& title) override {
        return next(text, title);
    }
    Answer askYesNoCancel(const std::string& text, const std::string& title, Destroys d) override {
        destroys.push_back(d);
        return next(text, title);
    }
    void showError(const std::string& text, const std::string& title) override {
        shown.push_back(title + ": " + text);
    }
    std::deque<Answer> answers;
    std::deque<bool> yesNo;  // answers to Yes/No questions; No when none is left
    std::vector<std::string> asked;
    std::vector<std::string> titles;
    std::vector<Destroys> destroys;  // of the Yes/No and Yes/No/Cancel questions, in order
    std::vector<std::string> shown;

private:
    Answer next(const std::string& text, const std::string& title) {
        asked.push_back(text);
        titles.push_back(title);
        if (answers.empty()) return Answer::Cancel;
        const Answer a = answers.front();
        answers.pop_front();
        return a;
    }
};

// A channel to store: slave 1 of the independent slave, read every 0.2 s.
struct StoredChannel {
    std::string name;
    std::string group;
    int function;  // wizard position: 0 coils, 1 holding, 2 input registers
    int offset;
    int ioType;
    int valueFormat;
    int slave = 1;
    std::string timeOut = "300";
};

class ProgramRig {
public:
    ProgramRig();
    ~ProgramRig();

    // Why the independent slave cannot run here, or "" once it serves.
    std::string startSlave();
    // Stores the channels as a previous run of the program would have left them.
    void storeChannels(const std::vector<StoredChannel>& channels);
    // What the wizard holds for such a channel, on the independent slave's node.
    WizardFields wizardFields(const StoredChannel& channel) const;
    // Stored options, as the options dialog writes them.
    void storeOption(const char* name, bool on);

    // A session on the program folder, created and shown; false (with the reason) otherwise.
    bool startSession(QString* error = nullptr);
    TessarinSession& session() { return *session_; }
    void endSession() { session_.reset(); }

    // Runs the event loop until `done` holds or `timeoutMs` have passed.
    static bool waitUntil(const std::function<bool()>& done, int timeoutMs);

    std::string home() const { return home_.str() + "/"; }
    std::string logs() const { return home_.str() + "/logs"; }
    // Every data-log file of the channel's first folder, in file order.
    std::string dataLogs(const std::string& name) const;
    std::string node() const;

    ScriptedShellPrompts prompts;

private:
    TempDir home_;
    std::unique_ptr<PymodbusSlave> slave_;
    std::unique_ptr<TessarinSession> session_;
};

}  // namespace tessarin::test
