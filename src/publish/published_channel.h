#pragma once
#include <string>

namespace tessarin {

// A logged channel as the publisher sees it: where its files are and what its messages tell.
struct PublishedChannel {
    std::string name;
    std::string logDirectory;  // holds <name>_<folder>/<name>_<file>.txt and <name>_error.txt
    std::string device;        // the device key
    int slave = 1;
    int function = 3;
    int offset = 0;
    std::string type;  // "S16", "U16", ...
    std::string unit;  // the channel's title
    char decimalSeparator = '.';
};

}  // namespace tessarin
