/*
 * Checks the channel list's model without a window. Sorting changes only the order shown, while
 * setValue and removeRow keep taking the manager's row numbers, so the model has to translate
 * between the two.
 */
#include "app/ui/main_list_model.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace tessarin {
namespace {

MainListRow row(const std::string& name, const std::string& value, const std::string& group = "G") {
    MainListRow r;
    r.caption = name;
    r.group = group;
    r.readInterval = "1000";
    r.responseTime = "20";
    r.timeout = "500";
    r.comPort = "COM1";
    r.slaveId = "1";
    r.function = "3";
    r.offset = "0";
    r.value = value;
    return r;
}

// Reads a column in the order shown, which after a sort differs from the order of adding.
std::vector<std::string> column(const MainListModel& m, int c) {
    std::vector<std::string> out;
    for (int r = 0; r < m.rowCount(); ++r)
        out.push_back(m.index(r, c).data().toString().toStdString());
    return out;
}

using Texts = std::vector<std::string>;

TEST(MainListModel, FirstClickSortsDescendingThenAscendingPerColumnAsText) {
    MainListModel m;
    m.appendRow(row("A", "10", "y"));
    m.appendRow(row("B", "100", "X"));
    m.appendRow(row("C", "9", "z"));
    EXPECT_EQ(m.headerData(9, Qt::Horizontal, Qt::DisplayRole).toString(), "Value");

    m.ListViewMainColumnClick(9);
    // Compared as text: "9" comes before "100" in descending order because its first character is
    // larger.
    EXPECT_EQ(column(m, 9), (Texts{"9", "100", "10"}));
    m.ListViewMainColumnClick(9);
    EXPECT_EQ(column(m, 9), (Texts{"10", "100", "9"}));
    // A column not clicked before starts descending, whatever the others did.
    m.ListViewMainColumnClick(1);
    EXPECT_EQ(column(m, 1), (Texts{"z", "y", "X"}));
    m.ListViewMainColumnClick(9);
    EXPECT_EQ(column(m, 9), (Texts{"9", "100", "10"}));

    // Rows added later come at the end, unsorted; values still reach their own row.
    m.appendRow(row("D", "0"));
    EXPECT_EQ(column(m, 0), (Texts{"C", "B", "A", "D"}));
    // "A" is third on display by now, yet the manager's number 0 still reaches it.
    m.setValue(0, "55");  // the manager's row 0 is "A"
    EXPECT_EQ(column(m, 9), (Texts{"9", "100", "55", "0"}));
    m.removeRow(1);  // "B"; the manager's later rows move up by one
    EXPECT_EQ(column(m, 0), (Texts{"C", "A", "D"}));
    m.setValue(2, "7");  // now "D"
    EXPECT_EQ(column(m, 9), (Texts{"9", "55", "7"}));
}

TEST(MainListModel, EqualTextsIgnoringCaseKeepTheirOrder) {
    MainListModel m;
    m.appendRow(row("pump", "1"));
    m.appendRow(row("PUMP", "2"));
    m.appendRow(row("Pump", "3"));
    // Sorting ascending and then reversing would give 3, 2, 1 here.
    m.ListViewMainColumnClick(0);
    EXPECT_EQ(column(m, 9), (Texts{"1", "2", "3"}));
}

TEST(MainListModel, ABurstOfValuesIsOneChangeOfTheValueColumn) {
    MainListModel m;
    for (int i = 0; i < 50; ++i) m.appendRow(row("C" + std::to_string(i), "0"));
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    m.beginBurst();
    for (int k = 0; k < 1000; ++k)
        m.setValue(k % 50 < 10 ? 10 + k % 7 : 40 - k % 5, std::to_string(k));
    EXPECT_EQ(changed.count(), 0);
    m.endBurst();
    ASSERT_EQ(changed.count(), 1);
    const QModelIndex first = changed[0][0].toModelIndex(), last = changed[0][1].toModelIndex();
    EXPECT_EQ(first.column(), MainListModel::kValueColumn);
    EXPECT_EQ(last.column(), MainListModel::kValueColumn);
    // The single change must cover at least rows 10 to 40; a wider span passes too.
    EXPECT_LE(first.row(), 10);
    EXPECT_GE(last.row(), 40);
    m.endBurst();  // nothing changed since
    EXPECT_EQ(changed.count(), 1);
}

}  // namespace
}  // namespace tessarin
