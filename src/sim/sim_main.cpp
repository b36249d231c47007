// tessarin-sim: a simulated Modbus slave line for trying Tessarin without instruments.
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/program_version.h"
#include "sim/sim_registers.h"
#include "sim/sim_server.h"

namespace {

using tessarin::SimConfig;

// The text is a printf format whose only argument is the register map, so a literal percent sign
// added here must be doubled.
void printHelp() {
    std::printf(
        "Usage: tessarin-sim [options]\n"
        "Simulated Modbus slaves answering functions 1, 3, 4 and 6 in RTU or ASCII framing,\n"
        "over TCP on 127.0.0.1 (raw frames, no MBAP header) or a pseudo-terminal; or\n"
        "Modbus TCP (MBAP header, unit id = slave id) over TCP.\n"
        "\n"
        "  --tcp PORT        listen on 127.0.0.1:PORT (0 = any free port; default 5020)\n"
        "  --pty [LINKPATH]  serve a new pseudo-terminal; optionally symlink LINKPATH to it\n"
        "  --ascii           Modbus ASCII framing (default RTU)\n"
        "  --mbap            Modbus TCP framing\n"
        "  --slaves LIST     slave ids, comma separated (default 1,2)\n"
        "  --delay MS        extra delay before every reply\n"
        "  --bad-crc PCT     share of replies sent with a corrupted CRC/LRC\n"
        "  --no-reply PCT    share of requests left unanswered\n"
        "  --echo            echo every request before its reply (half-duplex adapter)\n"
        "  --split MS        send each reply in two chunks, MS apart\n"
        "  --baud N          pace every byte as a serial line of N baud does (11 bits a byte,\n"
        "                    3.5 characters of silence after each frame)\n"
        "  --turnaround MS   the slave's time from the end of a request to its reply\n"
        "  --refuse LIST     registers (holding and input), comma separated, that a read\n"
        "                    must not span: such a read gets exception 2\n"
        "  --seed N          seed of the random walk and of the fault choices (default 1)\n"
        "  --help            this text\n"
        "  --version         print the version and exit\n"
        "\n"
        "%s"
        "\nRequests with a bad CRC/LRC and requests for other slave ids get no reply.\n"
        "Runs until SIGINT or SIGTERM.\n",
        tessarin::simRegisterMapText());
}

// Status 2 marks a bad command line, apart from the 1 that main() returns when the server cannot
// start.
[[noreturn]] void usageError(const std::string& message) {
    std::fprintf(stderr, "tessarin-sim: %s (see --help)\n", message.c_str());
    std::exit(2);
}

// Accepts text only if the whole of it is a decimal number within low and high, both included;
// anything else ends the program through usageError(), so callers need no check of their own.
long number(const char* text, long low, long high, const char* option) {
    char* end = nullptr;
    // strtol reports overflow through errno but never clears it. The range check alone would miss
    // it for --seed, whose upper limit is the very LONG_MAX that strtol returns on overflow.
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < low || v > high) {
        usageError(std::string("bad value for ") + option + ": " + text);
    }
    return v;
}

double percent(const char* text, const char* option) {
    char* end = nullptr;
    double v = std::strtod(text, &end);
    // strtod also reads "nan", for which every comparison is false; testing for "not inside the
    // range" rejects it, where v < 0 || v > 100 would let it pass.
    if (end == text || *end != '\0' || !(v >= 0 && v <= 100)) {
        usageError(std::string("bad percentage for ") + option + ": " + text);
    }
    return v;
}

std::vector<long> numberList(const std::string& text, long low, long high, const char* option) {
    std::vector<long> values;
    size_t at = 0;
    // The <= lets an empty piece at the end be seen: "1," yields "1" and then "", which number()
    // rejects, and an empty text fails the same way. For "1,2" the last step sets at to 4, past
    // the size of 3, and the loop ends.
    while (at <= text.size()) {
        size_t comma = text.find(',', at);
        if (comma == std::string::npos) comma = text.size();
        std::string one = text.substr(at, comma - at);
        values.push_back(number(one.c_str(), low, high, option));
        at = comma + 1;
    }
    return values;
}

std::vector<uint8_t> slaveList(const std::string& text) {
    std::vector<uint8_t> ids;
    // The limits are Modbus's range for single slaves and make the cast to one byte lossless.
    for (long id : numberList(text, 1, 247, "--slaves")) ids.push_back(uint8_t(id));
    return ids;
}

std::vector<uint16_t> registerList(const std::string& text) {
    std::vector<uint16_t> registers;
    // The limits make the cast to 16 bits lossless.
    for (long r : numberList(text, 0, 65535, "--refuse")) registers.push_back(uint16_t(r));
    return registers;
}

// Reads the options from left to right. A repeated option replaces the earlier value, except
// --refuse, which adds to the set. --help and --version act as soon as they are reached, so a
// mistake before them is reported instead and one after them goes unseen.
SimConfig parse(int argc, char** argv) {
    SimConfig config;
    config.port = 5020;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the next argument and moves i past it, so the loop does not read it as an option.
        // Even one that starts with "--" is taken: in "--delay --echo", number() then rejects
        // "--echo".
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) usageError(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            printHelp();
            std::exit(0);
        } else if (arg == "--version") {
            tessarin::printProgramVersion("tessarin-sim");
            std::exit(0);
        } else if (arg == "--tcp") {
            config.link = tessarin::SimLink::Tcp;
            config.port = uint16_t(number(value(), 0, 65535, "--tcp"));
        } else if (arg == "--pty") {
            config.link = tessarin::SimLink::Pty;
            // The path is optional, so the next argument is taken only if it does not start with
            // "--": "--pty line --ascii" links "line", while "--pty --ascii" links nothing.
            if (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0) config.ptyLink = argv[++i];
        } else if (arg == "--ascii") {
            config.framing = tessarin::SimFraming::Ascii;
        } else if (arg == "--mbap") {
            config.framing = tessarin::SimFraming::Mbap;
        } else if (arg == "--slaves") {
            config.slaveIds = slaveList(value());
        } else if (arg == "--delay") {
            config.faults.delayMs = int(number(value(), 0, 60000, "--delay"));
        } else if (arg == "--bad-crc") {
            config.faults.badCrcPercent = percent(value(), "--bad-crc");
        } else if (arg == "--no-reply") {
            config.faults.noReplyPercent = percent(value(), "--no-reply");
        } else if (arg == "--echo") {
            config.faults.echo = true;
        } else if (arg == "--split") {
            // The switch is set apart from the gap, so --split 0 still sends two chunks, both due
            // at the same time.
            config.faults.split = true;
            config.faults.splitGapMs = int(number(value(), 0, 60000, "--split"));
        } else if (arg == "--baud") {
            // The lower limit keeps out 0, which stands for an unpaced line and is had by leaving
            // the option out.
            config.pace.baud = uint32_t(number(value(), 50, 4000000, "--baud"));
        } else if (arg == "--turnaround") {
            config.pace.turnaroundMs = int(number(value(), 0, 60000, "--turnaround"));
        } else if (arg == "--refuse") {
            for (uint16_t r : registerList(value())) config.faults.refused.insert(r);
        } else if (arg == "--seed") {
            config.seed = uint64_t(number(value(), 0, LONG_MAX, "--seed"));
        } else {
            usageError("unknown option " + arg);
        }
    }
    return config;
}

}  // namespace

int main(int argc, char** argv) {
    SimConfig config = parse(argc, argv);

    // Blocked before the serving thread starts, so only sigwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Threads inherit the mask of the thread that creates them, which is why this precedes
    // server.start(). The signals stay blocked to the end, so a second Ctrl-C does not cut
    // server.stop() short.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    tessarin::SimServer server(config);
    if (!server.start()) {
        std::fprintf(stderr, "tessarin-sim: %s\n", server.error().c_str());
        return 1;
    }
    if (config.link == tessarin::SimLink::Tcp) {
        // The port is asked of the server because --tcp 0 leaves the choice to the system.
        std::printf("listening on 127.0.0.1:%u\n", unsigned(server.boundPort()));
    } else {
        std::printf("serial line: %s\n", server.ptyPath().c_str());
        if (!config.ptyLink.empty()) std::printf("link: %s\n", config.ptyLink.c_str());
    }
    // Into a pipe or file stdout is fully buffered, and a script waiting for the port or the path
    // would see nothing until the program ends.
    std::fflush(stdout);

    int signal = 0;
    // The main thread sleeps here while the server works, and wakes for whichever of the two
    // signals comes first.
    sigwait(&stopSignals, &signal);
    // Stopped before the counts are read, so that the summary covers the whole run.
    server.stop();
    tessarin::SimStats s = server.stats();
    // The summary goes to stderr, leaving stdout to the lines that say where to connect.
    std::fprintf(stderr,
                 "tessarin-sim: %llu requests, %llu replies (%llu corrupted), "
                 "%llu dropped, %llu for other slaves\n",
                 (unsigned long long)s.requests, (unsigned long long)s.replies,
                 (unsigned long long)s.corrupted, (unsigned long long)s.dropped,
                 (unsigned long long)s.ignored);
    return 0;
}
