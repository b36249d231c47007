/*
 * Turns the code byte of a refused or unexpected reply into message panel text, either as fixed
 * wording or with the number itself.
 */
#include "acquisition/modbus_texts.h"

namespace tessarin {

std::string ExceptionText(int code) {
    switch (code) {
        case 1:
            return "ILLEGAL FUNCTION";
        case 2:
            return "ILLEGAL DATA ADDRESS";
        case 3:
            return "ILLEGAL DATA VALUE";
        case 5:
            return "ACKNOWLEDGE";
        case 6:
            return "SLAVE DEVICE BUSY";
        case 8:
            return "MEMORY PARITY ERROR";
        default:
            return "";
    }
}

std::string OtherFunctionText(int codeByte) {
    // Code 5 keeps its wording from ExceptionText; 2 becomes "ERROR CODE 2".
    if (codeByte == 5) return "ACKNOWLEDGE";
    return "ERROR CODE " + std::to_string(codeByte);
}

}  // namespace tessarin
