#pragma once
// Fakes for the channel manager: a recording views port, prompts that answer from a script,
// and a line factory whose lines a simulated slave answers in virtual time.
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/line_factory.h"
#include "channels/channel_views.h"
#include "sim/sim_device.h"
#include "sim/sim_protocol.h"
#include "support/support.h"

namespace tessarin::test {

class RecordingChannelViews final : public ChannelViews {
public:
    void treeNodeAdded(int id, int parentId, const std::string& text) override {
        log.push_back("tree+ " + std::to_string(id) + " under " + std::to_string(parentId) + " " +
                      text);
    }
    void treeNodeRemoved(int id) override { log.push_back("tree- " + std::to_string(id)); }
    void listRowAdded(const MainListRow& row) override { log.push_back("row+ " + row.caption); }
    void listRowRemoved(int index) override { log.push_back("row- " + std::to_string(index)); }
    void chartWindowCreated(int d, int s, const std::string& caption, const std::string&) override {
        log.push_back("chart+ " + std::to_string(d) + "," + std::to_string(s) + " " + caption);
    }
    void chartWindowDestroyed(int d, int s) override {
        log.push_back("chart- " + std::to_string(d) + "," + std::to_string(s));
    }
    void splashCreated(bool shown) override {
        log.push_back(shown ? "splash shown" : "splash hidden");
    }
    void splashClosed() override { log.push_back("splash closed"); }
    void messageShown(const std::string& text) override { messages.push_back(text); }
    void wizardStateChanged(const WizardState& s) override { state = s; }
    bool has(const std::string& entry) const;

    std::vector<std::string> log;
    std::vector<std::string> messages;
    WizardState state;
};

class ScriptedPrompts final : public Prompts {
public:
    bool askYesNo(const std::string& text, const std::string& title, Destroys d) override {
        questions.push_back(text);
        destroys.push_back(d);
        if (answers.empty()) return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    void showMessage(const std::string& text, const std::string& title) override {
        shown.push_back(title + ": " + text);
    }
    std::deque<bool> answers;
    std::vector<std::string> questions;
    std::vector<Destroys> destroys;  // beside each question
    std::vector<std::string> shown;
};

// Answers every request written to a fake line like a slave would, in virtual time.
class SimResponder {
public:
    SimResponder(VirtualClock& clock, SimFraming framing, std::vector<uint8_t> slaves = {1, 2},
                 SimFaults faults = {});
    void attach(FakeLine& line);
    double replyDelayMs = 5;
    // Seconds the register model sees; negative: the clock's.
    double modelSeconds = -1;

private:
    VirtualClock& clock_;
    std::shared_ptr<SimDevice> device_;
    SimFraming framing_;
};

// Makes fake lines on a virtual clock; the newest line of each name stays reachable.
class FakeLineFactory final : public LineFactory {
public:
    explicit FakeLineFactory(VirtualClock& clock) : clock_(clock) {}
    std::unique_ptr<Transport> serial(const std::string& portName, const SerialSettings&) override;
    std::unique_ptr<Transport> node(const std::string& address, int port,
                                    std::function<void()>) override;
    // Called for each new line with its name (a port, or address:port).
    std::function<void(FakeLine&, const std::string&)> onCreate;
    std::map<std::string, FakeLine*> lines;
    std::map<std::string, SerialSettings> serialSettings;

private:
    VirtualClock& clock_;
};

}  // namespace tessarin::test
