#pragma once
#include <QObject>
#include <QString>
#include <functional>

class QFileSystemModel;
class QToolButton;
class QTreeView;

namespace tessarin {

class Prompts;

// The "Logging" page's folder list: folders only, from the file system's root, so that the
// log folder and everything beside it can be reached. Its selected folder is the log
// directory. "Create New Folder" makes a sub-folder; a context menu is reached neither by
// every keyboard user nor by assistive technology, so the command is also `button` and
// Ctrl+Shift+N anywhere beside the tree.
class LogFolderTree : public QObject {
    Q_OBJECT
public:
    using InputText = std::function<bool(const QString& caption, const QString& prompt, QString&)>;

    LogFolderTree(QTreeView* view, QToolButton* button, Prompts& prompts,
                  QObject* parent = nullptr);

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
