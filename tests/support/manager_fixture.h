/*
 * Lets a test drive the whole manager from one thread. SetUp ties each new line to a responder and
 * builds the manager; a test then fills in the wizard through start(), moves time with poll(), and
 * looks at the recorded views or the files under the temporary folder. The manager uses the clock,
 * views, prompts and lines by reference or pointer, so these are declared before it and outlive
 * it.
 */
#pragma once
// The channel manager on a temporary program folder, fake lines answered by a simulated slave,
// and polling driven pass by pass in virtual time.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>

#include "channels/channel_manager.h"
#include "support/channel_fakes.h"

namespace tessarin::test {

inline constexpr const char* kPort = "/dev/ttyFAKE0";

// A channel on the fake port, read every 0.5 s: slave 1's register `offset`, logged under
// `directory`.
inline WizardFields channelFields(const std::string& name, const std::string& directory,
                                  const std::string& group = "Boiler", int offset = 10,
                                  int ioType = 1) {
    WizardFields f;
    f.channelName = name;
    f.groupName = group;
    f.readInterval = "0.5";
    f.responseTime = "20";
    f.timeOut = "200";
    f.commType = 0;
    f.comPort = kPort;
    f.slaveId = "1";
    f.function = 1;
    f.offset = std::to_string(offset);
    f.ioType = ioType;
    f.directory = directory;
    f.valueFormat = 0;
    f.newFileInterval = "60";
    f.newFolderInterval = "24";
    f.title = "Title of " + name;
    return f;
}

struct ManagerFixture : ::testing::Test {
    TempDir home;
    VirtualClock clock;
    RecordingChannelViews views;
    ScriptedPrompts prompts;
    FakeLineFactory lines{clock};
    SimResponder rtu{clock, SimFraming::Rtu};
    SimResponder ascii{clock, SimFraming::Ascii};
    SimResponder mbap{clock, SimFraming::Mbap};
    std::set<std::string> busyPorts;
    std::unique_ptr<ChannelManager> mgr;
    std::map<int, int> walks;
    size_t pendingBudget = kDefaultPendingBudget;

    void SetUp() override {
        // Must be set before make(), so that lines the manager creates find their responder. Node
        // lines are named address:port, so the port selects ASCII or MBAP framing; other names get
        // RTU.
        lines.onCreate = [this](FakeLine& line, const std::string& name) {
            if (name.find(":15021") != std::string::npos)
                ascii.attach(line);
            else if (name.find(":15022") != std::string::npos)
                mbap.attach(line);
            else
                rtu.attach(line);
        };
        make();
    }

    ProgramPaths paths() const { return ProgramPaths::under(home.str() + "/prog"); }
    std::string logs() const { return home.str() + "/logs"; }

    // Can be called again to restart on the same folder. The old manager is destroyed before the
    // new one is built, and references from slot() end with it. A changed pendingBudget takes
    // effect only here.
    void make() {
        mgr.reset();
        walks.clear();
        ChannelManagerOptions o;
        o.clock = &clock;
        o.lines = &lines;
        o.tryPort = [this](const std::string& p) { return !busyPorts.count(p); };
        o.listPorts = [] { return std::vector<std::string>{}; };
        // The virtual clock has no locking, so polling must stay on the test's thread, where
        // poll() runs it.
        o.threadsOnOwnLoop = false;
        o.pendingBudget = pendingBudget;
        mgr = std::make_unique<ChannelManager>(paths(), views, prompts, o);
    }

    WizardFields fields(const std::string& name, const std::string& group = "Boiler",
                        int offset = 10, int ioType = 1) const {
        return channelFields(name, logs(), group, offset, ioType);
    }

    void start(const WizardFields& f) {
        mgr->wizard() = f;
        mgr->AddChannelClick();
    }

    // Runs every device's polling passes for `ms` of virtual time, then the UI's drain.
    void poll(double ms) {
        const double until = clock.elapsedMs() + ms;
        // Needs at least one device, because only the passes move the clock. The end is checked
        // between rounds, so the last round may run past it.
        while (clock.elapsedMs() < until)
            for (int d = 0; d < mgr->deviceCount(); ++d) {
                // A device starts at -1, and its entry is kept for later passes, also across calls
                // to poll().
                auto it = walks.try_emplace(d, -1).first;
                mgr->thread(d).RunPass(it->second);
            }
        mgr->applyDeliveries();
    }

    std::string conf() const { return readFile(paths().confFile); }
    std::string chn(const std::string& name) const {
        return readFile(paths().channelFolder + name + ".chn");
    }
    DeviceStr_& slot(int d, int s) { return mgr->thread(d).Slot(s); }
};

}  // namespace tessarin::test
