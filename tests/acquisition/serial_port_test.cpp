#include "acquisition/serial_port.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "acquisition/line_factory.h"
#include "acquisition/port_list.h"
#include "line_waits.h"
#include "support/support.h"

extern char** environ;

namespace tessarin {
namespace {

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string dirs = path;
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string candidate = dirs.substr(start, end - start) + "/" + program;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

using test::pauseMs;
using test::waitForBytes;

// A socat pseudo-terminal pair: bytes written to one link come out of the other.
class SocatPair {
public:
    SocatPair(std::string a, std::string b, std::string log)
        : a_(std::move(a)), b_(std::move(b)), log_(std::move(log)) {}
    ~SocatPair() { stop(); }

    // Starts socat and waits, bounded, for both links.
    bool start() {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::string first = "pty,raw,echo=0,link=" + a_;
        std::string second = "pty,raw,echo=0,link=" + b_;
        char* argv[] = {const_cast<char*>("socat"),
                        const_cast<char*>("-d"),
                        const_cast<char*>("-d"),
                        first.data(),
                        second.data(),
                        nullptr};
        const int rc = posix_spawnp(&pid_, "socat", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            pid_ = -1;
            return false;
        }
        for (int i = 0; i < 500; ++i) {
            if (std::filesystem::exists(a_) && std::filesystem::exists(b_)) return true;
            pauseMs(10);
        }
        return false;
    }

    // Ends socat; its pseudo-terminals hang up.
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGCONT);
        ::kill(pid_, SIGTERM);
        int status = 0;
        bool ended = false;
        for (int i = 0; i < 200 && !ended; ++i) {
            ended = ::waitpid(pid_, &status, WNOHANG) == pid_;
            if (!ended) pauseMs(10);
        }
        if (!ended) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
        std::error_code ec;
        std::filesystem::remove(a_, ec);
        std::filesystem::remove(b_, ec);
    }

    void freeze() { ::kill(pid_, SIGSTOP); }
    void thaw() { ::kill(pid_, SIGCONT); }

private:
    std::string a_, b_, log_;
    pid_t pid_ = -1;
};

termios termiosOf(const std::string& path) {
    termios t{};
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    EXPECT_GE(fd, 0) << path;
    if (fd >= 0) {
        EXPECT_EQ(::tcgetattr(fd, &t), 0);
        ::close(fd);
    }
    return t;
}

void setTermios(const std::string& path, const termios& t) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(::tcsetattr(fd, TCSANOW, &t), 0);
    ::close(fd);
}

termios termiosOf(const SerialPort& port) {
    termios t{};
    EXPECT_EQ(::tcgetattr(port.fileDescriptor(), &t), 0);
    return t;
}

class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!onPath("socat"))
            GTEST_SKIP() << "socat is not installed; the serial port tests need its pty pairs";
        ASSERT_TRUE(socat_.start()) << "socat did not create " << a_ << " and " << b_;
        // A known, non-raw starting state, so a restore can be told from our own settings.
        termios t = termiosOf(a_);
        cfsetispeed(&t, B4800);
        cfsetospeed(&t, B4800);
        t.c_cflag &= ~(CSTOPB | CMSPAR | PARODD);
        t.c_lflag |= ICANON;
        setTermios(a_, t);
    }

    test::TempDir dir_;
    std::string a_ = dir_.str() + "/ttyA";
    std::string b_ = dir_.str() + "/ttyB";
    SocatPair socat_{a_, b_, dir_.str() + "/socat.log"};
};

TEST_F(SerialPortTest, AppliesSettingsAtOpenAndPutsThePortsOwnBackAtClose) {
    SerialPort port(a_, SerialSettings{});  // 9600 8N1
    ASSERT_TRUE(port.open());
    termios t = termiosOf(port);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));
    EXPECT_EQ(cfgetispeed(&t), speed_t(B9600));
    EXPECT_EQ(t.c_cflag & (CSTOPB | CMSPAR | PARODD | CRTSCTS), 0u);
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | INPCK), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    ASSERT_TRUE(port.close());
    EXPECT_FALSE(port.isOpen());

    termios restored = termiosOf(a_);
    EXPECT_EQ(cfgetospeed(&restored), speed_t(B4800));
    EXPECT_NE(restored.c_lflag & ICANON, 0u);

    // A change: the next open applies the new settings on top of the restored ones.
    // A pty keeps speed, stop bits and the mark/space bits but forces CS8 and drops PARENB,
    // so those two are covered by the termios mapping test instead.
    struct Case {
        SerialSettings settings;
        speed_t speed;
        tcflag_t bits;
    } cases[] = {
        {{19200, 8, 3, 2}, B19200, CSTOPB | CMSPAR | PARODD},  // mark, two stop bits
        {{115200, 8, 4, 0}, B115200, CMSPAR},                  // space
        {{2400, 7, 1, 1}, B2400, CSTOPB | PARODD},             // odd, one and a half
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings.baudRate);
        SerialPort changed(a_, c.settings);
        ASSERT_TRUE(changed.open());
        t = termiosOf(changed);
        EXPECT_EQ(cfgetospeed(&t), c.speed);
        EXPECT_EQ(t.c_cflag & (CSTOPB | CMSPAR | PARODD), c.bits);
        changed.close();
        EXPECT_EQ(cfgetospeed(&(restored = termiosOf(a_))), speed_t(B4800));
    }
}

TEST_F(SerialPortTest, SettingsWithoutTermiosFormLeaveThePortAsItWas) {
    SerialPort port(a_, SerialSettings{12345, 8, 0, 0});
    ASSERT_TRUE(port.open());  // not fatal
    termios t = termiosOf(port);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B4800));
    EXPECT_NE(t.c_lflag & ICANON, 0u);
}

TEST_F(SerialPortTest, TriesASpeedOnTheOpenLineAndLeavesTheLineAsItWas) {
    SerialPort port(a_, SerialSettings{19200, 8, 0, 0});
    ASSERT_TRUE(port.open());
    for (uint32_t baud : {110u, 9600u, 115200u}) EXPECT_TRUE(port.takesBaudRate(baud)) << baud;
    EXPECT_FALSE(port.takesBaudRate(12345));  // no termios speed
    const termios t = termiosOf(port);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B19200));
    EXPECT_EQ(cfgetispeed(&t), speed_t(B19200));
    EXPECT_EQ(t.c_lflag & ICANON, 0u);
}

TEST_F(SerialPortTest, HeldExclusivelyFromOpenToClose) {
    SerialPort first(a_, SerialSettings{});
    SerialPort second(a_, SerialSettings{});
    ASSERT_TRUE(first.open());
    EXPECT_FALSE(second.open());
    EXPECT_FALSE(second.isOpen());
    EXPECT_TRUE(second.lost());  // tried again in the background, as an unplugged one
    EXPECT_FALSE(TryPort(a_));
    EXPECT_FALSE(TryPort(std::filesystem::canonical(a_).string()));  // the same device
    EXPECT_TRUE(TryPort(b_));

    first.close();
    EXPECT_TRUE(TryPort(a_));
    EXPECT_TRUE(second.open());
    EXPECT_FALSE(second.lost());

    EXPECT_FALSE(TryPort(dir_.str() + "/missing"));
    SerialPort missing(dir_.str() + "/missing", SerialSettings{});
    EXPECT_FALSE(missing.open());
    EXPECT_TRUE(missing.lost());
    // The adapter is plugged in: the next attempt opens it.
    std::filesystem::create_symlink(b_, dir_.str() + "/missing");
    EXPECT_EQ(missing.reconnect(nullptr), ReconnectOutcome::kConnected);
    EXPECT_FALSE(missing.lost());
}

// Other programs hold a port with either lock alone (pyserial's exclusive mode uses flock).
TEST_F(SerialPortTest, RefusesAPortAnotherProgramHoldsEitherWay) {
    for (bool withFlock : {false, true}) {
        SCOPED_TRACE(withFlock ? "flock" : "TIOCEXCL");
        const int fd = ::open(a_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(withFlock ? ::flock(fd, LOCK_EX | LOCK_NB) : ::ioctl(fd, TIOCEXCL), 0);
        SerialPort port(a_, SerialSettings{});
        EXPECT_FALSE(port.open());  // also when the test runs as root
        EXPECT_FALSE(TryPort(a_));
        if (!withFlock) ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        EXPECT_TRUE(port.open());
    }
}

TEST_F(SerialPortTest, MovesEveryByteValueUnchangedAndReadsOnlyUpToMax) {
    SerialPort a(a_, SerialSettings{});
    auto b = systemLineFactory().serial(b_, SerialSettings{});
    ASSERT_TRUE(a.open());
    ASSERT_TRUE(b->open());

    uint8_t buffer[512];
    EXPECT_EQ(b->bytesWaiting(), 0);
    EXPECT_EQ(b->read(buffer, sizeof buffer), 0);

    // CR, LF, XON, XOFF, NUL and 0xFF pass raw.
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[i] = uint8_t(i);
    ASSERT_TRUE(a.write(all.data(), int(all.size())));
    ASSERT_EQ(waitForBytes(*b, 256), 256);

    ASSERT_EQ(b->read(buffer, 100), 100);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 100),
              std::vector<uint8_t>(all.begin(), all.begin() + 100));
    EXPECT_EQ(b->bytesWaiting(), 156);  // the rest stays queued
    ASSERT_EQ(b->read(buffer, sizeof buffer), 156);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 156),
              std::vector<uint8_t>(all.begin() + 100, all.end()));

    // And the other way.
    const uint8_t reply[] = {0x01, 0x03, 0x02, 0x00, 0x2A, 0x39, 0x9B};
    ASSERT_TRUE(b->write(reply, sizeof reply));
    ASSERT_EQ(waitForBytes(a, 7), 7);
    ASSERT_EQ(a.read(buffer, 7), 7);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 7), std::vector<uint8_t>(reply, reply + 7));

    a.close();
    EXPECT_EQ(a.bytesWaiting(), 0);
    EXPECT_EQ(a.read(buffer, 7), -1);
    EXPECT_FALSE(a.write(reply, sizeof reply));
}

TEST_F(SerialPortTest, DiscardEmptiesTheInputAndKeepsTheLine) {
    SerialPort a(a_, SerialSettings{});
    SerialPort b(b_, SerialSettings{});
    ASSERT_TRUE(a.open());
    ASSERT_TRUE(b.open());
    // A read that found the line empty does not excuse a later discard from looking again:
    // what came meanwhile, more than a character's time later, is thrown away all the same.
    uint8_t scrap[8];
    EXPECT_EQ(a.read(scrap, sizeof scrap), 0);
    const uint8_t stale[] = {0x01, 0x03, 0x02, 0x00, 0x2A, 0x39, 0x9B};
    ASSERT_TRUE(b.write(stale, sizeof stale));
    ASSERT_EQ(waitForBytes(a, 7), 7);
    pauseMs(3);  // a character takes about 1 ms at 9600 baud
    EXPECT_EQ(a.discardInput(), 7);
    EXPECT_EQ(a.bytesWaiting(), 0);
    EXPECT_FALSE(a.lost());
    ASSERT_TRUE(b.write(stale, 3));  // what comes after the discard is read as usual
    ASSERT_EQ(waitForBytes(a, 3), 3);
    uint8_t buffer[8];
    EXPECT_EQ(a.read(buffer, sizeof buffer), 3);
}

TEST_F(SerialPortTest, WriteGivesUpWhenTheLineDoesNotDrain) {
    SerialPort a(a_, SerialSettings{});
    ASSERT_TRUE(a.open());
    socat_.freeze();
    std::vector<uint8_t> chunk(4096, 0x55);
    bool refused = false;
    for (int i = 0; i < 1024 && !refused; ++i) refused = !a.write(chunk.data(), int(chunk.size()));
    socat_.thaw();
    EXPECT_TRUE(refused) << "4 MB went into a line nobody reads";
    EXPECT_FALSE(a.lost());  // a stalled line is not a gone one
}

TEST_F(SerialPortTest, NoticesAGoneDeviceAndReconnectsToTheSamePath) {
    SerialPort a(a_, SerialSettings{});
    SerialPort b(b_, SerialSettings{});
    ASSERT_TRUE(a.open());
    ASSERT_TRUE(b.open());
    EXPECT_FALSE(a.lost());

    socat_.stop();
    uint8_t buffer[16];
    for (int i = 0; i < 500 && !a.lost(); ++i) {
        a.bytesWaiting();
        pauseMs(2);
    }
    EXPECT_TRUE(a.lost());
    EXPECT_EQ(b.read(buffer, sizeof buffer), -1);
    EXPECT_TRUE(b.lost());
    EXPECT_EQ(a.reconnect(nullptr), ReconnectOutcome::kFailed);  // nothing there yet
    EXPECT_FALSE(a.isOpen());

    ASSERT_TRUE(socat_.start());
    ASSERT_EQ(a.reconnect(nullptr), ReconnectOutcome::kConnected);
    ASSERT_EQ(b.reconnect(nullptr), ReconnectOutcome::kConnected);
    EXPECT_FALSE(a.lost());
    EXPECT_FALSE(TryPort(a_));  // held again, exclusively

    const uint8_t frame[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
    ASSERT_TRUE(a.write(frame, sizeof frame));
    ASSERT_EQ(waitForBytes(b, 8), 8);
    ASSERT_EQ(b.read(buffer, sizeof buffer), 8);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 8), std::vector<uint8_t>(frame, frame + 8));
    // The port found at reconnect is what close puts back: socat's raw settings.
    a.close();
    EXPECT_EQ(termiosOf(a_).c_lflag & ICANON, 0u);
}

TEST(SerialTermios, MapsEverySettingOrRefusesTheWholeSet) {
    termios base{};
    cfmakeraw(&base);
    cfsetospeed(&base, B4800);
    struct Case {
        SerialSettings settings;
        speed_t speed;
        tcflag_t size;
        tcflag_t parity;  // PARENB | PARODD | CMSPAR
        bool twoStop;
    } cases[] = {
        {{9600, 8, 0, 0}, B9600, CS8, 0, false},
        {{110, 7, 1, 0}, B110, CS7, PARENB | PARODD, false},
        {{115200, 6, 2, 2}, B115200, CS6, PARENB, true},
        {{19200, 5, 3, 1}, B19200, CS5, PARENB | PARODD | CMSPAR, true},
        {{38400, 8, 4, 0}, B38400, CS8, PARENB | CMSPAR, false},
        {{921600, 8, 0, 1}, B921600, CS8, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.settings.baudRate << " " << c.settings.dataBits
                                          << c.settings.parity << c.settings.stopBits);
        termios t{};
        ASSERT_TRUE(termiosFromSettings(c.settings, base, t));
        EXPECT_EQ(cfgetospeed(&t), c.speed);
        EXPECT_EQ(cfgetispeed(&t), c.speed);
        EXPECT_EQ(t.c_cflag & CSIZE, c.size);
        EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CMSPAR), c.parity);
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStop);
        EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF | INPCK | ISTRIP), 0u);
    }

    const SerialSettings refused[] = {
        {0, 8, 0, 0},    {12345, 8, 0, 0}, {9600, 4, 0, 0}, {9600, 9, 0, 0},
        {9600, 8, 5, 0}, {9600, 8, -1, 0}, {9600, 8, 0, 3},
    };
    for (const auto& s : refused) {
        termios t = base;
        t.c_cflag |= CSTOPB;  // a marker that must survive
        EXPECT_FALSE(termiosFromSettings(s, base, t)) << s.baudRate << " " << s.dataBits;
        EXPECT_NE(t.c_cflag & CSTOPB, 0u);
    }
}

TEST(PortList, AddsExtraPortsSortedIgnoringCaseWithoutDuplicates) {
    const char* previous = std::getenv("TESSARIN_EXTRA_PORTS");
    const std::string saved = previous ? previous : "";
    const std::string p = "/tmp/tessarin-extra-";
    ::setenv("TESSARIN_EXTRA_PORTS",
             (p + "COM2:" + p + "COM10::" + p + "com1:" + p + "COM2:").c_str(), 1);
    const std::vector<std::string> ports = ListPorts();
    if (previous)
        ::setenv("TESSARIN_EXTRA_PORTS", saved.c_str(), 1);
    else
        ::unsetenv("TESSARIN_EXTRA_PORTS");

    std::vector<std::string> extras;
    for (const auto& name : ports)
        if (name.rfind(p, 0) == 0) extras.push_back(name);
    EXPECT_EQ(extras, (std::vector<std::string>{p + "com1", p + "COM10", p + "COM2"}));
    for (size_t i = 1; i < ports.size(); ++i) {
        EXPECT_LE(::strcasecmp(ports[i - 1].c_str(), ports[i].c_str()), 0)
            << ports[i - 1] << " before " << ports[i];
        EXPECT_NE(ports[i - 1], ports[i]);
    }

    for (const auto& name : ListPorts()) EXPECT_NE(name.rfind(p, 0), 0u) << name;
}

// udev's by-id links, by their full path with the port they lead to; a link whose port is
// gone, and anything that is not a link, are left out.
TEST(PortList, StableNamesAreTheLinksWithThePortsTheyLeadTo) {
    test::TempDir dir;
    const auto at = [&](const char* name) { return (dir.path() / name).string(); };
    std::filesystem::create_directory(at("by-id"));
    ::close(::open(at("ttyUSB0").c_str(), O_CREAT | O_WRONLY, 0600));
    ::close(::open(at("ttyACM1").c_str(), O_CREAT | O_WRONLY, 0600));
    ::close(::open(at("by-id/plain-file").c_str(), O_CREAT | O_WRONLY, 0600));
    std::filesystem::create_symlink("../ttyUSB0", at("by-id/usb-FTDI_FT232R_A10K1-if00-port0"));
    std::filesystem::create_symlink(at("ttyACM1"), at("by-id/usb-Arduino_85736-if00"));
    std::filesystem::create_symlink("../ttyUSB9", at("by-id/usb-gone-if00-port0"));

    const std::vector<StablePortName> ports = StablePortNames(at("by-id"));
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].path, at("by-id/usb-Arduino_85736-if00"));
    EXPECT_EQ(ports[0].shortName, "ttyACM1");
    EXPECT_EQ(ports[1].path, at("by-id/usb-FTDI_FT232R_A10K1-if00-port0"));
    EXPECT_EQ(ports[1].shortName, "ttyUSB0");
    EXPECT_TRUE(StablePortNames(at("nowhere")).empty());
}

// A link is offered with the short name of its port beside it, while the entry keeps the link
// as the name a channel stores; anything else is shown as it is.
TEST(PortList, ChoicesShowTheShortNameBesideALinkAndKeepTheLinkAsTheName) {
    const std::string ftdi = "/dev/serial/by-id/usb-FTDI_FT232R_A10K1-if00-port0";
    const std::map<std::string, std::string> links = {
        {ftdi, "ttyUSB0"},
        {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0", "ttyUSB1"},
        {"/dev/plc", "ttyACM0"},      // a name of one's own, from a udev rule
        {"/tmp/pts/ttyV0", "ttyV0"},  // a link to a port of the same name adds nothing
    };
    struct Case {
        std::string name;
        std::string text;
    };
    const Case cases[] = {
        {ftdi, ftdi + " (ttyUSB0)"},
        {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0",
         "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0 (ttyUSB1)"},
        {"/dev/plc", "/dev/plc (ttyACM0)"},
        {"/tmp/pts/ttyV0", "/tmp/pts/ttyV0"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"COM3", "COM3"},
        {"/dev/serial/by-id/usb-gone-if00-port0", "/dev/serial/by-id/usb-gone-if00-port0"},
    };
    std::vector<std::string> names;
    for (const Case& c : cases) names.push_back(c.name);
    const std::vector<PortChoice> choices = PortChoices(names, [&](const std::string& name) {
        const auto it = links.find(name);
        return it == links.end() ? std::string() : it->second;
    });
    ASSERT_EQ(choices.size(), std::size(cases));
    for (size_t i = 0; i < choices.size(); ++i) {
        EXPECT_EQ(choices[i].name, cases[i].name);
        EXPECT_EQ(choices[i].text, cases[i].text) << cases[i].name;
    }
}

// The default reading of links, on the file system: a link whose port is gone, a plain
// file and a missing name have no short name.
TEST(PortList, LinkedPortNameFollowsLinksOnly) {
    test::TempDir dir;
    const auto at = [&](const char* name) { return (dir.path() / name).string(); };
    ::close(::open(at("ttyUSB3").c_str(), O_CREAT | O_WRONLY, 0600));
    std::filesystem::create_symlink("ttyUSB3", at("usb-CH340-if00-port0"));
    std::filesystem::create_symlink("usb-CH340-if00-port0", at("plc"));
    std::filesystem::create_symlink("ttyUSB9", at("usb-gone-if00-port0"));
    EXPECT_EQ(LinkedPortName(at("usb-CH340-if00-port0")), "ttyUSB3");
    EXPECT_EQ(LinkedPortName(at("plc")), "ttyUSB3");  // through a chain of links
    EXPECT_EQ(LinkedPortName(at("usb-gone-if00-port0")), "");
    EXPECT_EQ(LinkedPortName(at("ttyUSB3")), "");
    EXPECT_EQ(LinkedPortName(at("nowhere")), "");
    EXPECT_EQ(PortChoices({at("plc")})[0].text, at("plc") + " (ttyUSB3)");
}

}  // namespace
}  // namespace tessarin

namespace tessarin {
namespace {

// A port refused for lack of rights says how to get them; other failures say nothing more.
TEST(SerialOpenAdvice, NamesTheDialoutGroupForARefusedPortOnly) {
    const std::string dialout =
        "permission denied: add your user to the dialout group "
        "(sudo usermod -aG dialout $USER) and log in again";
    const struct {
        int error;
        bool advised;
    } cases[] = {{EACCES, true}, {EPERM, true}, {ENOENT, false}, {EBUSY, false}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(SerialOpenAdvice(c.error), c.advised ? dialout : "");
    }

    // The real open: a port file the user may not open (root opens everything, so a child
    // that gave root up tries it), and one that is not there.
    test::TempDir dir;
    const std::string locked = (dir.path() / "ttyLocked").string();
    ::close(::open(locked.c_str(), O_CREAT | O_WRONLY, 0600));
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        SerialPort port(locked, SerialSettings{});
        _exit(port.open() ? 1 : port.openAdvice() == dialout ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    SerialPort absent((dir.path() / "ttyAbsent").string(), SerialSettings{});
    EXPECT_FALSE(absent.open());
    EXPECT_EQ(absent.openAdvice(), "");
}

}  // namespace
}  // namespace tessarin
