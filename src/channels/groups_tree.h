#pragma once
#include <optional>
#include <string>
#include <vector>

namespace tessarin {

// The data of a channel's node in the groups tree.
struct TFormInfo {
    int slotIndex = -1;
    int deviceIndex = -1;
    std::string name;
};

// The main window's groups tree as the core sees it: a root "Groups", group nodes and
// channel nodes. Node ids are stable; the window mirrors the tree through the views port.
class GroupsTree {
public:
    struct Node {
        int id;
        int parentId;  // 0 for the root
        std::string text;
        std::optional<TFormInfo> info;
    };

    GroupsTree();
    int rootId() const { return nodes_.front().id; }
    int add(int parentId, const std::string& text, std::optional<TFormInfo> info = {});
    // Removes the node and everything below it.
    void remove(int id);
    const Node* find(int id) const;
    // The last node, in tree order, whose text equals `text` exactly; 0 when none.
    int lastNodeWithText(const std::string& text) const;
    // Nodes in tree order (pre-order, children in insertion order).
    std::vector<const Node*> inTreeOrder() const;
    std::vector<const Node*> children(int id) const;

private:
    void walk(int id, std::vector<const Node*>& out) const;
    std::vector<Node> nodes_;
    int nextId_ = 1;
};

}  // namespace tessarin
