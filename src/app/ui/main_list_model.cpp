/*
 * Serves the channel table to Qt views and keeps the shown order apart from the order in which
 * rows were appended. Callers name a row by manager index, while views ask by display row; order_
 * and position_ are inverse permutations that translate between the two, so whatever changes one
 * must bring the other in step. Value and status updates write to the row at once but only widen a
 * range of dirty display rows, which endBurst() turns into at most two dataChanged signals.
 * Outside a burst each update flushes itself.
 */
#include "app/ui/main_list_model.h"

#include <QColor>
#include <QIcon>
#include <algorithm>

#include "app/list_text_order.h"

namespace tessarin {

namespace {
// Indexed by column number, so the order must match the cases in cell(). The macro leaves the text
// untranslated; headerData() passes it through tr() on each request.
const char* const kHeadings[MainListModel::kColumns] = {
    QT_TR_NOOP("Channel"),       QT_TR_NOOP("Group"),    QT_TR_NOOP("Read Interval"),
    QT_TR_NOOP("Response Time"), QT_TR_NOOP("Timeout"),  QT_TR_NOOP("Com Port"),
    QT_TR_NOOP("Slave Id"),      QT_TR_NOOP("Function"), QT_TR_NOOP("Offset"),
    QT_TR_NOOP("Value"),         QT_TR_NOOP("State"),    QT_TR_NOOP("Good"),
    QT_TR_NOOP("Time-outs"),     QT_TR_NOOP("Errors"),   QT_TR_NOOP("Last Reply (ms)")};
// One tip per column from kStateColumn to kLastReplyColumn: column 12 reads entry 12 - 10 = 2, the
// one on requests without a reply.
const char* const kStatusTips[] = {
    QT_TR_NOOP("Whether the channel is polled, and how its line and its latest request stand"),
    QT_TR_NOOP("Good replies since the channel was started"),
    QT_TR_NOOP("Requests without a reply since the channel was started"),
    QT_TR_NOOP("Replies refused since the channel was started: bad checksum, exception"),
    QT_TR_NOOP("How long the latest reply took after its request")};

// The state's numeric value picks the icon without a range check, so this list must follow the
// order of ChannelState. The icons are built once, on the first call.
QIcon stateIcon(ChannelState state) {
    static const QIcon icons[] = {
        QIcon(":/app/icons/state_stopped.svg"), QIcon(":/app/icons/state_running.svg"),
        QIcon(":/app/icons/state_connecting.svg"), QIcon(":/app/icons/state_missing.svg"),
        QIcon(":/app/icons/state_failing.svg")};
    return icons[int(state)];
}
}  // namespace

MainListModel::MainListModel(QObject* parent) : QAbstractTableModel(parent) {
    descending_.fill(true);
}

// A table's cells have no children, hence zero rows under a valid parent.
int MainListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int MainListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

// Returns a reference into the row, good only as long as that row stays in place. Column 14 and
// anything unlisted fall to the default, the last reply.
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
        case 9:
            return r.value;
        case 10:
            return r.state;
        case 11:
            return r.good;
        case 12:
            return r.timeOuts;
        case 13:
            return r.errors;
        default:
            return r.lastReply;
    }
}

QVariant MainListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return QString::fromStdString(cell(rowAt(index.row()), index.column()));
    if (role == Qt::ForegroundRole && index.column() == kValueColumn) return QColor(255, 0, 0);
    if (role == Qt::DecorationRole && index.column() == kStateColumn)
        return stateIcon(rowAt(index.row()).status.state);
    return {};
}

QVariant MainListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && section >= 0 && section < kColumns &&
        (role == Qt::DisplayRole || role == Qt::AccessibleTextRole || role == Qt::ToolTipRole)) {
        if (role == Qt::ToolTipRole && section >= kStateColumn)
            return tr(kStatusTips[section - kStateColumn]);
        return tr(kHeadings[section]);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

// The new row goes to the bottom of the display whatever sort was applied before. With n rows
// present, n is both the next manager index and the next display row, so the same number goes into
// both tables.
void MainListModel::appendRow(const MainListRow& row) {
    const int n = int(rows_.size());
    beginInsertRows({}, n, n);
    rows_.push_back(row);
    order_.push_back(n);
    position_.push_back(n);
    endInsertRows();
}

// Later manager indices move down by one, as the manager's own numbering is expected to. With
// order_ {2, 0, 3, 1}, removing manager index 0 takes out display row 1, leaving {2, 3, 1}, which
// is renumbered to {1, 2, 0}.
void MainListModel::removeRow(int managerIndex) {
    if (managerIndex < 0 || managerIndex >= int(rows_.size())) return;
    const int shown = position_[size_t(managerIndex)];
    beginRemoveRows({}, shown, shown);
    rows_.erase(rows_.begin() + managerIndex);
    order_.erase(order_.begin() + shown);
    for (int& m : order_)
        if (m > managerIndex) --m;
    rebuildPositions();
    valueDirty_ = statusDirty_ = {};
    endRemoveRows();
}

void MainListModel::setValue(int managerIndex, const std::string& value) {
    if (managerIndex < 0 || managerIndex >= int(rows_.size())) return;
    rows_[size_t(managerIndex)].value = value;
    valueDirty_.add(position_[size_t(managerIndex)]);
    if (!burst_) endBurst();
}

// Only the status is taken from the row passed in; its other fields are ignored.
void MainListModel::setStatus(int managerIndex, const MainListRow& row) {
    if (managerIndex < 0 || managerIndex >= int(rows_.size())) return;
    SetRowStatus(rows_[size_t(managerIndex)], row.status);
    statusDirty_.add(position_[size_t(managerIndex)]);
    if (!burst_) endBurst();
}

// Keeps one span rather than a list: rows 7 and then 3 give 3 to 7, so the rows between are
// repainted too. A first of -1 means nothing is dirty.
void MainListModel::DirtyRows::add(int row) {
    first = first < 0 ? row : std::min(first, row);
    last = std::max(last, row);
}

void MainListModel::endBurst() {
    burst_ = false;
    if (valueDirty_.first >= 0)
        emit dataChanged(index(valueDirty_.first, kValueColumn),
                         index(valueDirty_.last, kValueColumn), {Qt::DisplayRole});
    if (statusDirty_.first >= 0)
        emit dataChanged(index(statusDirty_.first, kStateColumn),
                         index(statusDirty_.last, kLastReplyColumn),
                         {Qt::DisplayRole, Qt::DecorationRole});
    valueDirty_ = statusDirty_ = {};
}

void MainListModel::ListViewMainColumnClick(int column) {
    if (column < 0 || column >= kColumns) return;
    const bool descending = descending_[size_t(column)];
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Taken after layoutAboutToBeChanged, because views may create persistent indexes while
    // handling that signal.
    const QModelIndexList before = persistentIndexList();
    const std::vector<int> oldOrder = order_;
    // Being stable, the sort leaves equal cells in their present order, so sorting by one column
    // and then another keeps the first order within ties. Equal texts compare false in both
    // directions, as the algorithm requires.
    std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
        const int c =
            compareListTexts(cell(rows_[size_t(a)], column), cell(rows_[size_t(b)], column));
        return descending ? c > 0 : c < 0;
    });
    rebuildPositions();
    QModelIndexList after;
    // Moves selections and the current cell along with their rows. If the order goes from {0, 1,
    // 2} to {2, 0, 1}, an index on display row 0 meant manager row 0 and now points to display row
    // 1. The old order is needed for the first step, since order_ is already sorted.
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
