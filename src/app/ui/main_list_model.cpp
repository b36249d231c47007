#include "app/ui/main_list_model.h"

#include <QColor>
#include <algorithm>

#include "app/list_text_order.h"

namespace tessarin {

namespace {
const char* const kHeadings[MainListModel::kColumns] = {
    QT_TR_NOOP("Channel"),       QT_TR_NOOP("Group"),    QT_TR_NOOP("Read Interval"),
    QT_TR_NOOP("Response Time"), QT_TR_NOOP("Timeout"),  QT_TR_NOOP("Com Port"),
    QT_TR_NOOP("Slave Id"),      QT_TR_NOOP("Function"), QT_TR_NOOP("Offset"),
    QT_TR_NOOP("Value")};
}

MainListModel::MainListModel(QObject* parent) : QAbstractTableModel(parent) {
    descending_.fill(true);
}

int MainListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int MainListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

const std::string& MainListModel::cell(const MainListRow& r, int column) {
    switch (column) {
        case 0:
            return r.caption;
        case 1:
            return r.group;
        case 2:
            return r.readInterval;
        case 3:
            return r.responseTime;
        case 4:
            return r.timeout;
        case 5:
            return r.comPort;
        case 6:
            return r.slaveId;
        case 7:
            return r.function;
        case 8:
            return r.offset;
        default:
            return r.value;
    }
}

QVariant MainListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return QString::fromStdString(cell(rowAt(index.row()), index.column()));
    if (role == Qt::ForegroundRole && index.column() == kValueColumn) return QColor(255, 0, 0);
    return {};
}

QVariant MainListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && section >= 0 && section < kColumns &&
        (role == Qt::DisplayRole || role == Qt::AccessibleTextRole || role == Qt::ToolTipRole))
        return tr(kHeadings[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}

void MainListModel::appendRow(const MainListRow& row) {
    const int n = int(rows_.size());
    beginInsertRows({}, n, n);
    rows_.push_back(row);
    order_.push_back(n);
    position_.push_back(n);
    endInsertRows();
}

void MainListModel::removeRow(int managerIndex) {
    if (managerIndex < 0 || managerIndex >= int(rows_.size())) return;
    const int shown = position_[size_t(managerIndex)];
    beginRemoveRows({}, shown, shown);
    rows_.erase(rows_.begin() + managerIndex);
    order_.erase(order_.begin() + shown);
    for (int& m : order_)
        if (m > managerIndex) --m;
    rebuildPositions();
    dirtyFirst_ = dirtyLast_ = -1;
    endRemoveRows();
}

void MainListModel::setValue(int managerIndex, const std::string& value) {
    if (managerIndex < 0 || managerIndex >= int(rows_.size())) return;
    rows_[size_t(managerIndex)].value = value;
    const int shown = position_[size_t(managerIndex)];
    dirtyFirst_ = dirtyFirst_ < 0 ? shown : std::min(dirtyFirst_, shown);
    dirtyLast_ = std::max(dirtyLast_, shown);
    if (!burst_) endBurst();
}

void MainListModel::endBurst() {
    burst_ = false;
    if (dirtyFirst_ < 0) return;
    emit dataChanged(index(dirtyFirst_, kValueColumn), index(dirtyLast_, kValueColumn),
                     {Qt::DisplayRole});
    dirtyFirst_ = dirtyLast_ = -1;
}

void MainListModel::ListViewMainColumnClick(int column) {
    if (column < 0 || column >= kColumns) return;
    const bool descending = descending_[size_t(column)];
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    const std::vector<int> oldOrder = order_;
    std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
        const int c =
            compareListTexts(cell(rows_[size_t(a)], column), cell(rows_[size_t(b)], column));
        return descending ? c > 0 : c < 0;
    });
    rebuildPositions();
    QModelIndexList after;
    for (const QModelIndex& i : before)
        after << index(position_[size_t(oldOrder[size_t(i.row())])], i.column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    descending_[size_t(column)] = !descending;
}

void MainListModel::rebuildPositions() {
    position_.assign(order_.size(), 0);
    for (size_t shown = 0; shown < order_.size(); ++shown)
        position_[size_t(order_[shown])] = int(shown);
}

}  // namespace tessarin
