/*
 * Builds a ready-made set of channels that read from demo servers on this machine. Each row of a
 * fixed table becomes one WizardFields, filled with text as a user would type it. What differs
 * between channels stands in the table; the loop adds the settings they share.
 */
#include "app/demo_channels.h"

namespace tessarin {

std::vector<WizardFields> DemoChannels(const std::string& logDirectory, char sep) {
    struct Def {
        const char* name;
        const char* group;
        int port;
        int function;  // 0 coils, 1 holding, 2 input registers, 3 discrete inputs
        int offset;
        int ioType;
        int format;
        const char* interval;  // seconds, '.' replaced by the user's separator
        const char* title;
        // Rows that stop before the scale texts get these empty defaults.
        const char* scaleFactor = "";  // scale texts: '.' replaced by the user's separator
        const char* scaleOffset = "";
    };
    // Temperature and Fahrenheit read the same register with the same type. The second one scales
    // it by 1.8 and 32, so a raw 20 shows as 68.
    static const Def defs[] = {
        {"Sine", "Process", kDemoRtuPort, 1, 0, 0, 2, "0.5", "Sine wave"},
        {"Ramp", "Process", kDemoRtuPort, 1, 1, 1, 0, "1", "Ramp"},
        {"Walk", "Process", kDemoRtuPort, 2, 2, 0, 2, "0.2", "Random walk"},
        {"Temperature", "Environment", kDemoRtuPort, 1, 3, 4, 2, "1", "Temperature [C]"},
        {"CounterU", "Counters", kDemoRtuPort, 2, 5, 3, 0, "1", "Counter UL32"},
        {"CounterS", "Counters", kDemoAsciiPort, 2, 7, 2, 0, "1", "Counter L32 (ASCII)"},
        {"Pump", "Environment", kDemoAsciiPort, 0, 3, 1, 0, "0.5", "Pump coil (ASCII)"},
        {"Flow", "Process", kDemoModbusTcpPort, 2, 0, 0, 2, "0.5", "Flow (Modbus TCP)"},
        {"Door", "Environment", kDemoRtuPort, 3, 2, 1, 0, "0.5", "Door (discrete input)"},
        {"Fahrenheit", "Environment", kDemoRtuPort, 1, 3, 4, 1, "1", "Temperature [F] (scaled)",
         "1.8", "32"},
    };
    std::vector<WizardFields> out;
    for (const Def& d : defs) {
        WizardFields f;
        f.channelName = d.name;
        f.groupName = d.group;
        f.readInterval = d.interval;
        f.scaleFactor = d.scaleFactor;
        f.scaleOffset = d.scaleOffset;
        // The table is written with '.', but these texts must use the caller's separator: with ','
        // the interval "0.5" becomes "0,5" and the factor "1.8" becomes "1,8". Empty texts pass
        // through unchanged.
        for (std::string* text : {&f.readInterval, &f.scaleFactor, &f.scaleOffset})
            for (char& c : *text)
                if (c == '.') c = sep;
        f.responseTime = "20";
        f.timeOut = "500";
        f.commType = 1;
        // The port picks which demo server answers, and so the protocol named in the channel's
        // title.
        f.node = "127.0.0.1:" + std::to_string(d.port);
        f.slaveId = "1";
        f.function = d.function;
        f.offset = std::to_string(d.offset);
        f.ioType = d.ioType;
        f.directory = logDirectory;
        f.valueFormat = d.format;
        f.newFileInterval = "60";
        f.newFolderInterval = "24";
        f.title = d.title;
        out.push_back(f);
    }
    return out;
}

}  // namespace tessarin
