// A node's connect may take seconds: the polling thread makes it, so neither a channel start
// nor a pause waits for it on the user-interface thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "acquisition/line_factory.h"
#include "acquisition/seri_thread.h"
#include "channels/channel_manager.h"
#include "support/channel_fakes.h"
#include "support/manager_fixture.h"

namespace tessarin {
namespace {

using namespace std::chrono_literals;

// Connects of the node lines it makes wait until the test lets them through, a pause stops
// them, or (a fault) a long bound passes.
struct ConnectGate {
    // Guards the released flag, which the test thread sets while a connecting thread waits on it.
    std::mutex mutex;
    std::condition_variable cv;
    bool released = false;
    // Atomic, so the test can read these counts without taking the mutex.
    std::atomic<int> entered{0}, ended{0}, stopped{0};

    void release() {
        std::lock_guard lock(mutex);
        released = true;
        cv.notify_all();
    }
};

class GatedNodeLine final : public Transport {
public:
    explicit GatedNodeLine(ConnectGate& gate) : gate_(gate) {}
    bool open() override { return openUnlessStopped(nullptr); }
    // Holds the caller until the gate is released, the stop request says yes or 20 seconds have
    // passed. The stop request is asked again about every millisecond, so a pause gets through
    // quickly.
    bool openUnlessStopped(const StopRequested& stop) override {
        ++gate_.entered;
        std::unique_lock lock(gate_.mutex);
        const auto bound = std::chrono::steady_clock::now() + 20s;
        while (!gate_.released && std::chrono::steady_clock::now() < bound) {
            // open() passes an empty function, and calling that would throw, so it is tested
            // first.
            if (stop && stop()) {
                ++gate_.stopped;
                break;
            }
            // Waiting gives up the mutex, without which release() could never set the flag.
            gate_.cv.wait_for(lock, 1ms);
        }
        // Only a released gate counts as connected; after a stop or the long bound the line
        // reports itself lost.
        open_ = gate_.released;
        lost_ = !open_;
        ++gate_.ended;
        return open_;
    }
    bool close() override {
        open_ = false;
        return true;
    }
    bool isOpen() const override { return open_; }
    // Nothing ever arrives while writes succeed, so every request on an opened line runs into its
    // time-out.
    int bytesWaiting() override { return 0; }
    int read(uint8_t*, int) override { return 0; }
    bool write(const uint8_t*, int) override { return true; }
    bool lost() const override { return lost_; }

private:
    ConnectGate& gate_;
    std::atomic<bool> open_{false}, lost_{false};
};

class GatedNodes final : public LineFactory {
public:
    std::unique_ptr<Transport> serial(const std::string&, const SerialSettings&) override {
        return nullptr;
    }
    std::unique_ptr<Transport> node(const std::string&, int, std::function<void()>) override {
        return std::make_unique<GatedNodeLine>(gate);
    }
    // The lines keep a reference to this gate, so the factory has to outlive them. Both tests
    // declare it before the object that polls.
    ConnectGate gate;
};

template <typename Done>
bool waitFor(Done done) {
    // Gives up after about 10 seconds, 2000 rounds of 5 ms, and asks once more at the end.
    for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(5ms);
    return done();
}

TEST(NodeConnect, OpenPortReturnsAtOnceAndAPauseCutsTheConnectShort) {
    GatedNodes nodes;
    AcquisitionContext context;
    context.lines = &nodes;
    TSeriThread t(context);
    t.SetRetryOpen(true);
    t.CreateSocket();
    t.SetRemote("127.0.0.1", 1502);

    ASSERT_TRUE(t.OpenPort());
    EXPECT_EQ(nodes.gate.ended, 0);  // the connect goes on without this thread
    EXPECT_EQ(t.GetLineState(), LineState::kConnecting);

    // The pause must find the connect already begun; closing earlier could leave nothing to stop,
    // and the count below would not be 1.
    ASSERT_TRUE(waitFor([&] { return nodes.gate.entered == 1; }));
    ASSERT_TRUE(t.ClosePort());
    EXPECT_EQ(nodes.gate.stopped, 1);  // not the long bound
    EXPECT_EQ(t.GetLineState(), LineState::kClosed);

    ASSERT_TRUE(t.OpenPort());
    ASSERT_TRUE(waitFor([&] { return nodes.gate.entered == 2; }));
    nodes.gate.release();
    ASSERT_TRUE(waitFor([&] { return t.GetLineState() == LineState::kOpen; }));
    // Still 1 from the first attempt: the second ended through the release, not through a stop.
    EXPECT_EQ(nodes.gate.stopped, 1);
}

TEST(NodeConnect, StartingAChannelOnANodeReturnsWhileItConnects) {
    test::TempDir home;
    test::RecordingChannelViews views;
    test::ScriptedPrompts prompts;
    GatedNodes nodes;
    ChannelManagerOptions options;
    options.lines = &nodes;
    options.listPorts = [] { return std::vector<std::string>{}; };
    ChannelManager manager(ProgramPaths::under(home.str() + "/prog"), views, prompts, options);
    WizardFields f = test::channelFields("Gateway", home.str() + "/logs");
    f.readInterval = "0.1";
    f.timeOut = "100";
    f.commType = 1;
    f.node = "127.0.0.1:1502";
    manager.wizard() = f;

    manager.AddChannelClick();
    // The gate is still shut, so a start that waited for the connect could not have come back with
    // this count at 0.
    EXPECT_EQ(nodes.gate.ended, 0);
    ASSERT_EQ(manager.mainList().rows().size(), 1u);
    manager.refreshListStatus();
    EXPECT_EQ(manager.mainList().row(0).state, "connecting");

    nodes.gate.release();
    // Connected, the node never answers: its requests time out.
    EXPECT_TRUE(waitFor([&] {
        // Deliveries are applied in each round, on the test's own thread, so that the row can move
        // on from its earlier state.
        manager.applyDeliveries();
        return manager.mainList().row(0).state == "failing";
    }));
    EXPECT_GE(manager.mainList().row(0).status.timeOuts, 1u);
}

}  // namespace
}  // namespace tessarin
