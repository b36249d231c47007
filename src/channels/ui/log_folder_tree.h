#pragma once
#include <QObject>
#include <QString>
#include <functional>

class QFileSystemModel;
class QTreeView;

namespace tessarin {

class Prompts;

// The "Logging" page's folder list: folders only, from the file system's root, so that the
// log folder and everything beside it can be reached. Its selected folder is the log
// directory; its context menu creates a sub-folder.
class LogFolderTree : public QObject {
    Q_OBJECT
public:
    using InputText = std::function<bool(const QString& caption, const QString& prompt, QString&)>;

    LogFolderTree(QTreeView* view, Prompts& prompts, QObject* parent = nullptr);

    void setInputText(InputText input) { input_ = std::move(input); }
    // The folder the tree shows selected; an empty path clears it.
    void setFolder(const QString& path);
    QString folder() const { return folder_; }

public slots:
    void CreateNewFolderClick();

private:
    QTreeView* view_;
    QFileSystemModel* model_;
    Prompts& prompts_;
    InputText input_;
    QString folder_;
};

}  // namespace tessarin
