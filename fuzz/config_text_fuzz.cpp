// Hand-edited configuration files are outside input: any bytes must parse, edit and print
// back without a crash, and an edit must round-trip.
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/colour_text.h"
#include "config/key_value_file.h"
#include "config/list_value.h"
#include "config/whole_number.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    tessarin::KeyValueFile file;
    file.parse(text);
    for (const char* key : {"DEVICES", "Series", "PointColor", "ReadInterval", "devices"}) {
        const std::string value = file.get(key);
        (void)tessarin::splitListValue(value);
        uint32_t colour = 0;
        (void)tessarin::colourFromText(value, colour);
        int32_t number = 0;
        (void)tessarin::parseWholeNumber(value, number);
    }
    file.set("Series", "A;B;");
    tessarin::KeyValueFile again;
    again.parse(file.text());
    if (again.get("series") != "A;B;") __builtin_trap();
    return 0;
}
