#pragma once
#include <QCheckBox>
#include <QSpinBox>

#include "acquisition/merge_groups.h"

namespace tessarin {

// "Merge adjacent registers" and its largest gap: the gap is there to set only while merging
// is on; off keeps the gap last shown, for the user who turns it on again.
inline void showMergeGap(QCheckBox& check, QSpinBox& gap, int value) {
    check.setChecked(value != kMergeOff);
    if (value != kMergeOff) gap.setValue(value);
    gap.setEnabled(value != kMergeOff);
}

inline int chosenMergeGap(const QCheckBox& check, const QSpinBox& gap) {
    return check.isChecked() ? gap.value() : kMergeOff;
}

inline void linkMergeGap(QCheckBox& check, QSpinBox& gap) {
    QObject::connect(&check, &QCheckBox::toggled, &gap, &QSpinBox::setEnabled);
}

}  // namespace tessarin
