#pragma once

namespace tessarin {

// The user's separators, read once from the system locale by the application.
struct LocaleFormat {
    char decimalSeparator = '.';
    char dateSeparator = '/';
    char timeSeparator = ':';
};

}  // namespace tessarin
