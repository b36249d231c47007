#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tessarin {

// A key-value text file held as its list of lines. A line "name=value" carries one key: the
// name is the text before the first "=", the value everything after it. Names compare without
// regard to ASCII letter case and the first matching line wins. Every other line (no "=", keys
// nobody asks for) is kept as it is and in its place. Files are read with CR LF or LF line ends
// and always written with CR LF; bytes are not transcoded (UTF-8).
class KeyValueFile {
public:
    KeyValueFile() = default;

    // Replaces the lines with the file's; false (lines unchanged) when it cannot be read, with
    // the reason in `why`. Only a regular file is read: anything else is refused at once.
    bool load(const std::string& path, std::string* why = nullptr);
    // Writes the whole list to a temporary file beside `path` and renames it over `path`, so a
    // failed write leaves the old file as it was.
    bool save(const std::string& path) const;

    void parse(std::string_view text);
    std::string text() const;  // every line followed by CR LF

    bool contains(const std::string& name) const;
    std::string get(const std::string& name) const;  // empty when the key has no line
    // Replaces the first matching line, spelled with `name` as given now, or appends a line;
    // an empty value removes the line instead, so no key is ever stored empty.
    void set(const std::string& name, const std::string& value);
    void remove(const std::string& name);  // the first matching line only

    const std::vector<std::string>& lines() const { return lines_; }
    // Control characters other than tab and CR: the file is no text file (damaged).
    bool holdsBinary() const;
    bool holdsKeys() const;  // at least one "name=value" line

    // True for an existing path that is not a folder.
    static bool fileExists(const std::string& path);

private:
    int find(const std::string& name) const;
    std::vector<std::string> lines_;
};

}  // namespace tessarin
