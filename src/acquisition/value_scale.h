#pragma once

namespace tessarin {

// A channel's linear scaling of its decoded value into engineering units.
struct ValueScale {
    double factor = 1;
    double offset = 0;

    bool identity() const { return factor == 1 && offset == 0; }
    double apply(double raw) const { return raw * factor + offset; }
};

}  // namespace tessarin
