#pragma once
#include "acquisition/locale_format.h"

namespace tessarin {

// The user's decimal separator, read once from the environment's locale; the C library's
// numeric locale is left as "C" so file parsing stays independent of it.
LocaleFormat systemLocale();

}  // namespace tessarin
