#pragma once
#include <QObject>
#include <QString>
#include <QThread>
#include <memory>

#include "charts/data_log_import.h"

namespace tessarin {

// One data-log file read and parsed on a thread of its own; progress and the result come
// back to the thread that started it.
class ImportJob : public QObject {
    Q_OBJECT
public:
    ImportJob(QString path, char decimalSeparator, QObject* parent = nullptr);
    ~ImportJob() override;

    void start();
    const QString& path() const { return path_; }
    // After finished: whether the file could be read, and what it held.
    bool readable() const { return readable_; }
    DataLogImport& result() { return *result_; }

signals:
    void progress(double fraction);
    void finished();

private:
    QString path_;
    char decimalSeparator_;
    bool readable_ = false;
    std::unique_ptr<DataLogImport> result_;
    QThread* thread_ = nullptr;
};

}  // namespace tessarin
