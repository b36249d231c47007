#pragma once
#include <cstdint>
#include <string>

namespace tessarin {

// Colours are 0x00BBGGRR; system colours are 0x80000000 | the system colour index.
//
// Text form: one of the 42 colour names ("clBlack" ... "clWhite", the 25 system colour names,
// "clNone") when the colour equals one, otherwise "$" and eight upper-case hex digits.
std::string colourToText(uint32_t colour);

// Accepts a colour name (any letter case), a decimal whole number or "$" with one to eight hex
// digits. False for anything else: the caller reports it as a conversion error.
bool colourFromText(const std::string& text, uint32_t& colour);

}  // namespace tessarin
