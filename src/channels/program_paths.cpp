/*
 * Picks the program folder from the environment and derives the other paths from it by appending
 * names.
 */
#include "channels/program_paths.h"

#include <cstdlib>

namespace tessarin {

ProgramPaths ProgramPaths::under(std::string folder) {
    // Added only when missing, so "/srv/t" and "/srv/t/" give the same paths.
    if (folder.empty() || folder.back() != '/') folder += '/';
    return ProgramPaths{folder, folder + "Channels/", folder + "conf.ini", folder + "Log/"};
}

std::string ProgramPaths::defaultProgramFolder() {
    // A variable that is set but empty counts as not set.
    if (const char* home = std::getenv("TESSARIN_HOME"); home && *home) return home;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::string(xdg) + "/Tessarin/";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : ".") + "/.local/share/Tessarin/";
}

}  // namespace tessarin
