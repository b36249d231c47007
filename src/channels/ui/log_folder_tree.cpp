/*
 * Keeps one folder path in step with a tree view over a folders-only file system model. A
 * selection made in the tree writes the path, setFolder stores a path and then moves the selection
 * to it, and creating a folder builds on the path and ends in setFolder. The path is held as text,
 * so it does not depend on what the model has loaded.
 */
#include "channels/ui/log_folder_tree.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QToolButton>
#include <QTreeView>

#include "channels/channel_views.h"

namespace tessarin {

LogFolderTree::LogFolderTree(QTreeView* view, QToolButton* button, Prompts& prompts,
                             QObject* parent)
    : QObject(parent), view_(view), model_(new QFileSystemModel(this)), prompts_(prompts) {
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    model_->setReadOnly(true);
    model_->setRootPath(QDir::rootPath());
    view_->setModel(model_);
    for (int c = 1; c < model_->columnCount(); ++c) view_->hideColumn(c);
    view_->setHeaderHidden(true);
    view_->setIndentation(12);
    // The model reads folders in the background: show the chosen one once its parents are in.
    connect(model_, &QFileSystemModel::directoryLoaded, this, [this] {
        // Looked up afresh on each load, as rows shift while folders arrive; an empty path gives
        // an invalid index and no scrolling.
        const QModelIndex index = model_->index(folder_);
        if (index.isValid()) view_->scrollTo(index, QAbstractItemView::PositionAtCenter);
    });
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    // setModel gives the view a new selection model, so this connection has to come after it.
    connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid()) folder_ = model_->filePath(current);
            });
    auto* create = new QAction(tr("Create New Folder"), view_);
    create->setObjectName("CreateNewFolder");
    create->setIcon(QIcon(":/channels/icons/new_folder.svg"));
    create->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    create->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(create, &QAction::triggered, this, &LogFolderTree::CreateNewFolderClick);
    view_->addAction(create);
    view_->setContextMenuPolicy(Qt::ActionsContextMenu);
    if (button) {
        button->setDefaultAction(create);
        button->setFocusPolicy(Qt::StrongFocus);
        button->setToolTip(create->text() + " (" +
                           create->shortcut().toString(QKeySequence::NativeText) + ")");
        // Beside the tree too, with the focus anywhere in the box that holds both.
        if (QWidget* box = button->parentWidget()) box->addAction(create);
    }
}

void LogFolderTree::setFolder(const QString& path) {
    folder_ = QDir::cleanPath(path);
    if (path.isEmpty()) {
        folder_.clear();
        view_->clearSelection();
        return;
    }
    const QModelIndex index = model_->index(folder_);
    // A path the model cannot find stays in folder_ while the tree's selection is left as it was.
    if (!index.isValid()) return;
    // Keeps currentChanged from writing folder_ again while the selection is moved by code.
    const QSignalBlocker block(view_->selectionModel());
    view_->setCurrentIndex(index);
    view_->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void LogFolderTree::CreateNewFolderClick() {
    QString name;
    if (!input_ || !input_(tr("Create New Folder"), QString(), name)) return;
    // An empty name is refused below as existing: in "/logs" it gives "/logs/", which is the
    // folder itself.
    const QString path = folder_ + "/" + name;
    if (QFileInfo::exists(path)) {
        prompts_.showMessage(tr("Folder name already exists.").toStdString(), "Error");
        return;
    }
    // mkdir makes one level only, so "a/b" fails unless "a" is already there.
    if (!QDir().mkdir(path)) {
        prompts_.showMessage(tr("Can not create folder.").toStdString(), "Error");
        return;
    }
    // The new folder becomes the current one, so the next one created goes inside it.
    setFolder(path);
}

}  // namespace tessarin
