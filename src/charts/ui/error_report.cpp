/*
 * Shows reports in modal message boxes and registers the charts' icons once per process.
 */
#include "charts/ui/error_report.h"

#include <QMessageBox>

// Q_INIT_RESOURCE declares a function, so it must stay outside any namespace to link.
static void initChartsResourceFile() {
    Q_INIT_RESOURCE(charts_ui);
}

namespace tessarin {

ErrorReport messageBoxReport() {
    return [](const QString& title, const QString& text) {
        QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
        if (title == QObject::tr("Warning")) box.setIcon(QMessageBox::Warning);
        box.exec();
    };
}

void initChartsResources() {
    static const bool done = (initChartsResourceFile(), true);
    (void)done;
}

}  // namespace tessarin
