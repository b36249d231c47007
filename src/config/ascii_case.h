#pragma once
#include <string_view>

namespace tessarin {

// Letter case folded for A-Z only, so UTF-8 bytes never compare equal by accident.
bool equalsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace tessarin
