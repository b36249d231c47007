#pragma once
#include <QAbstractTableModel>
#include <array>
#include <vector>

#include "channels/main_list.h"

namespace tessarin {

// `ListViewMain`'s rows. Rows keep the channel manager's indices; the display order is a
// permutation on top, so a sort never moves what the manager's indices point at. Value
// changes in a burst cost one repaint of the "Value" column, status changes one of the
// status columns.
class MainListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumns = 15;
    static constexpr int kValueColumn = 9;
    // "State", "Good", "Time-outs", "Errors", "Last Reply (ms)".
    static constexpr int kStateColumn = 10;
    static constexpr int kLastReplyColumn = 14;

    explicit MainListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void appendRow(const MainListRow& row);
    void removeRow(int managerIndex);
    // Kept until endBurst() when a burst is open.
    void setValue(int managerIndex, const std::string& value);
    void setStatus(int managerIndex, const MainListRow& row);
    void beginBurst() { burst_ = true; }
    void endBurst();

    // The header click: sorts every row by the column, then flips the column's direction
    // (each column starts descending).
    void ListViewMainColumnClick(int column);
    bool descendingNext(int column) const { return descending_[size_t(column)]; }
    // The text of a cell by manager index (caption for column 0).
    static const std::string& cell(const MainListRow& row, int column);
    const MainListRow& rowAt(int displayRow) const {
        return rows_[size_t(order_[size_t(displayRow)])];
    }

private:
    std::vector<MainListRow> rows_;
    std::vector<int> order_;     // display row -> manager index
    std::vector<int> position_;  // manager index -> display row
    std::array<bool, kColumns> descending_{};
    bool burst_ = false;
    struct DirtyRows {
        int first = -1, last = -1;
        void add(int row);
    };
    DirtyRows valueDirty_, statusDirty_;
    void rebuildPositions();
};

}  // namespace tessarin
