#pragma once
#include <string>

namespace tessarin {

// The program folder and what lies under it; every path ends without a separator except
// the folders, which end with "/".
struct ProgramPaths {
    std::string programFolder;  // ".../Tessarin/"
    std::string channelFolder;  // programFolder + "Channels/"
    std::string confFile;       // programFolder + "conf.ini"
    std::string logFolder;      // programFolder + "Log/"

    static ProgramPaths under(std::string programFolder);
    // $TESSARIN_HOME when set, else $XDG_DATA_HOME/Tessarin/ (default ~/.local/share/Tessarin/).
    static std::string defaultProgramFolder();
};

}  // namespace tessarin
