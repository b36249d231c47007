/*
 * Reads and parses one data log on a worker thread; start() is called once, and the result may be
 * read only after finished.
 */
#include "charts/ui/import_job.h"

#include "charts/data_log_files.h"

namespace tessarin {

ImportJob::ImportJob(QString path, char decimalSeparator, QObject* parent)
    : QObject(parent),
      path_(std::move(path)),
      decimalSeparator_(decimalSeparator),
      result_(std::make_unique<DataLogImport>()) {}

ImportJob::~ImportJob() {
    if (thread_) {
        // The worker writes to this object's members, so destruction blocks until it has ended.
        thread_->wait();
        delete thread_;
    }
}

void ImportJob::start() {
    thread_ = QThread::create([this] {
        DiskDataLogFiles files;
        FileBuffer buffer;
        readable_ = files.readFile(path_.toStdString(), buffer);
        if (readable_)
            *result_ = ImportDataLog(buffer.view(), decimalSeparator_, [this](double f) {
                emit progress(f);  // queued to the receiver's thread
            });
    });
    // The thread emits this from the worker, so it is queued to the job's own thread, with the
    // result complete by then.
    connect(thread_, &QThread::finished, this, &ImportJob::finished);
    thread_->start();
}

}  // namespace tessarin
