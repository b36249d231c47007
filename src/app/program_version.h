#pragma once
#include <cstdio>

namespace tessarin {

// One version for every program and package; the build sets it from the project version.
inline constexpr const char* kProgramVersion = TESSARIN_VERSION;

// The `--version` answer: the program's name and version on the first line, as help2man and
// package scripts read it.
inline void printProgramVersion(const char* program) {
    std::printf("%s %s\n", program, kProgramVersion);
}

}  // namespace tessarin
