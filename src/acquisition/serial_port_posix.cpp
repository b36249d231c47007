#include "acquisition/serial_port_posix.h"

#include "acquisition/descriptor_wait.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace tessarin {

namespace {

struct Speed {
    uint32_t baud;
    speed_t code;
};

constexpr Speed kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},
#ifdef B460800
    {460800, B460800},   {500000, B500000},   {576000, B576000},   {921600, B921600},
    {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
    {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
#endif
};

bool speedFor(uint32_t baud, speed_t& code) {
    for (const Speed& s : kSpeeds)
        if (s.baud == baud) {
            code = s.code;
            return true;
        }
    return false;
}

// Errors after which the device is no longer there (unplugged adapter, closed pty master).
bool meansGone(int error) {
    return error == EIO || error == ENXIO || error == ENODEV || error == EBADF || error == EPIPE;
}

// Opens `name` for exclusive use; -1 when it cannot be opened, is not a terminal or is held.
int openExclusive(const std::string& name, termios* saved) {
    int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    termios current{};
    if (::tcgetattr(fd, &current) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
#ifdef TIOCGEXCL
    // Root passes TIOCEXCL; refuse a port that another program holds that way all the same.
    int exclusive = 0;
    if (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive) {
        ::close(fd);
        return -1;
    }
#endif
    if (::ioctl(fd, TIOCEXCL) != 0) {
        ::close(fd);
        return -1;
    }
    if (saved) *saved = current;
    return fd;
}

void closeExclusive(int fd) {
    ::ioctl(fd, TIOCNXCL);
    // Linux releases the descriptor even when close reports an error: it is closed either way.
    ::close(fd);
}

}  // namespace

std::string SerialOpenAdvice(int error) {
    // Serial ports belong to the group dialout; a new membership counts from the next login.
    if (error == EACCES || error == EPERM)
        return "permission denied: add your user to the dialout group "
               "(sudo usermod -aG dialout $USER) and log in again";
    return {};
}

bool termiosFromSettings(const SerialSettings& s, const termios& base, termios& out) {
    speed_t speed;
    if (!speedFor(s.baudRate, speed)) return false;
    tcflag_t size;
    switch (s.dataBits) {
        case 5:
            size = CS5;
            break;
        case 6:
            size = CS6;
            break;
        case 7:
            size = CS7;
            break;
        case 8:
            size = CS8;
            break;
        default:
            return false;
    }
    tcflag_t parity;
    switch (s.parity) {
        case 0:
            parity = 0;
            break;
        case 1:
            parity = PARENB | PARODD;
            break;
        case 2:
            parity = PARENB;
            break;
        case 3:
            parity = PARENB | CMSPAR | PARODD;
            break;
        case 4:
            parity = PARENB | CMSPAR;
            break;
        default:
            return false;
    }
    if (s.stopBits < 0 || s.stopBits > 2) return false;

    termios t = base;
    ::cfmakeraw(&t);
    t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | IGNPAR);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= size | parity | CLOCAL | CREAD;
    if (s.stopBits != 0) t.c_cflag |= CSTOPB;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    out = t;
    return true;
}

SerialPort::SerialPort(std::string portName, SerialSettings settings)
    : portName_(std::move(portName)), settings_(settings) {}

SerialPort::~SerialPort() {
    close();
}

bool SerialPort::open() {
    if (isOpen()) return true;
    termios saved{};
    const int fd = openExclusive(portName_, &saved);
    openError_.store(fd < 0 ? errno : 0, std::memory_order_relaxed);
    if (fd < 0) {
        lost_.store(true, std::memory_order_relaxed);
        return false;
    }
    saved_ = saved;
    termios wanted;
    if (termiosFromSettings(settings_, saved, wanted)) ::tcsetattr(fd, TCSANOW, &wanted);
    // Lines held inactive; pseudo-terminals have no modem lines and refuse this.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIC, &lines);
    lost_.store(false, std::memory_order_relaxed);
    emptiedAt_ = {};
    // Start bit, data bits, parity and stop bits; one and a half count as one, the shorter.
    const int bits =
        1 + settings_.dataBits + (settings_.parity != 0) + (settings_.stopBits == 2 ? 2 : 1);
    characterTime_ = std::chrono::nanoseconds(
        settings_.baudRate > 0 ? int64_t(bits) * 1'000'000'000 / settings_.baudRate : 0);
    fd_.store(fd, std::memory_order_relaxed);
    return true;
}

void SerialPort::release(bool restore) {
    const int fd = fd_.exchange(-1, std::memory_order_relaxed);
    if (fd < 0) return;
    if (restore) ::tcsetattr(fd, TCSANOW, &saved_);
    closeExclusive(fd);
}

bool SerialPort::close() {
    release(true);
    return true;
}

std::string SerialPort::openAdvice() const {
    return SerialOpenAdvice(openError_.load(std::memory_order_relaxed));
}

void SerialPort::noteError(int error) {
    if (meansGone(error)) lost_.store(true, std::memory_order_relaxed);
}

int SerialPort::bytesWaiting() {
    const int fd = fd_.load(std::memory_order_relaxed);
    if (fd < 0) return 0;
    int waiting = 0;
    if (::ioctl(fd, FIONREAD, &waiting) != 0) {
        noteError(errno);
        return 0;
    }
    return std::max(waiting, 0);
}

int SerialPort::read(uint8_t* buffer, int max) {
    const int fd = fd_.load(std::memory_order_relaxed);
    if (fd < 0) return -1;
    if (max <= 0) return 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size_t(max));
        if (n > 0) {
            // Less than asked for: that was all there was.
            emptiedAt_ = n < max ? std::chrono::steady_clock::now() : SteadyTime{};
            return int(n);
        }
        if (n == 0) {
            // A raw terminal reads 0 both when nothing is waiting and once it was hung up;
            // only the hung-up one refuses to say how much is waiting.
            int waiting = 0;
            if (::ioctl(fd, FIONREAD, &waiting) == 0) {
                emptiedAt_ = std::chrono::steady_clock::now();
                return 0;
            }
            noteError(errno);
            return -1;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        noteError(errno);
        return -1;
    }
}

bool SerialPort::write(const uint8_t* data, int size) {
    const int fd = fd_.load(std::memory_order_relaxed);
    if (fd < 0 || size < 0) return false;
    emptiedAt_ = {};
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWriteTimeoutMs);
    int done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        if (n > 0) {
            done += int(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            noteError(errno);
            return false;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, int(left.count()));
        if (ready < 0 && errno != EINTR) return false;
        if (ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            lost_.store(true, std::memory_order_relaxed);
            return false;
        }
    }
    return true;
}

bool SerialPort::emptiedJustNow() const {
    return emptiedAt_ != SteadyTime{} &&
           std::chrono::steady_clock::now() - emptiedAt_ < characterTime_;
}

int SerialPort::discardInput() {
    const int fd = fd_.load(std::memory_order_relaxed);
    if (fd < 0 || emptiedJustNow()) return 0;
    const int waiting = bytesWaiting();
    if (waiting == 0) return 0;  // the usual case before a request: nothing to throw away
    ::tcflush(fd, TCIFLUSH);
    // A pseudo-terminal's flush may leave bytes already passed on; read those away too.
    return waiting + Transport::discardInput();
}

ReconnectOutcome SerialPort::reconnect(const StopRequested&) {
    // The device may be gone; its settings cannot be put back then and need not be.
    release(!lost());
    return open() ? ReconnectOutcome::kConnected : ReconnectOutcome::kFailed;
}

bool SerialPort::takesBaudRate(uint32_t baud) {
    speed_t code;
    if (!speedFor(baud, code)) return false;
    const int fd = fd_.load(std::memory_order_relaxed);
    termios now{};
    if (fd < 0 || ::tcgetattr(fd, &now) != 0) return true;
    termios trial = now;
    ::cfsetispeed(&trial, code);
    ::cfsetospeed(&trial, code);
    termios got{};
    // Drained first, so a reply or request on its way is not garbled by the trial.
    const bool taken = ::tcsetattr(fd, TCSADRAIN, &trial) == 0 && ::tcgetattr(fd, &got) == 0 &&
                       ::cfgetospeed(&got) == code;
    ::tcsetattr(fd, TCSANOW, &now);
    return taken;
}

bool IsSerialBaudRate(uint32_t baud) {
    speed_t code;
    return speedFor(baud, code);
}

bool TryPort(const std::string& name) {
    const int fd = openExclusive(name, nullptr);
    if (fd < 0) return false;
    closeExclusive(fd);
    return true;
}

bool SerialPort::waitForInput(Clock& clock, int64_t deadline, WakeSignal& wake) {
    return waitForDescriptor(fd_.load(std::memory_order_relaxed), clock, deadline, wake, lost_);
}

}  // namespace tessarin
