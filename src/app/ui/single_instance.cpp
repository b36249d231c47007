/*
 * Derives a lock file name from the program folder and holds that lock for as long as the object
 * lives, so the caller must keep it until the program ends.
 */
#include "app/ui/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QStandardPaths>

namespace tessarin {

QString SingleInstance::lockPathFor(const QString& programFolder) {
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) runtime = QDir::tempPath();
    // Made absolute and cleaned first, so /a/b/ and /a/./b lead to the same lock.
    const QByteArray folder = QDir::cleanPath(QDir(programFolder).absolutePath()).toUtf8();
    const QByteArray hash = QCryptographicHash::hash(folder, QCryptographicHash::Sha1).toHex();
    return runtime + "/tessarin-" + QString::fromLatin1(hash.left(16)) + ".lock";
}

SingleInstance::SingleInstance(const QString& programFolder) : path_(lockPathFor(programFolder)) {}

bool SingleInstance::acquire() {
    lock_ = std::make_unique<QLockFile>(path_);
    // Only a dead holder makes a lock stale, however old it is.
    lock_->setStaleLockTime(0);
    // Zero means no waiting: the answer comes at once.
    return lock_->tryLock(0);
}

}  // namespace tessarin
