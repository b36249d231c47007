#pragma once
#include <QLockFile>
#include <QString>
#include <memory>

namespace tessarin {

// One running program per user and program folder: a lock file in the user's runtime
// folder, named after the program folder. The lock of a process that died is taken over.
class SingleInstance {
public:
    explicit SingleInstance(const QString& programFolder);
    // False when another live process holds the lock.
    bool acquire();
    QString lockPath() const { return path_; }
    static QString lockPathFor(const QString& programFolder);

private:
    QString path_;
    std::unique_ptr<QLockFile> lock_;
};

}  // namespace tessarin
