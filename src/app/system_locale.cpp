/*
 * Switches to the environment's numeric locale just long enough to copy its decimal point; if that
 * fails, the default separator stays.
 */
#include "app/system_locale.h"

#include <clocale>

namespace tessarin {

LocaleFormat systemLocale() {
    LocaleFormat locale;
    if (std::setlocale(LC_NUMERIC, "")) {
        if (const lconv* lc = std::localeconv(); lc && lc->decimal_point && *lc->decimal_point)
            locale.decimalSeparator = lc->decimal_point[0];
        std::setlocale(LC_NUMERIC, "C");
    }
    return locale;
}

}  // namespace tessarin
