/*
 * Keeps the tree as a flat list of nodes that name their parent; children and tree order are
 * worked out by scanning it. Insertion order in the list is therefore the order of siblings.
 */
#include "channels/groups_tree.h"

#include <algorithm>

namespace tessarin {

GroupsTree::GroupsTree() {
    // The root gets id 1 and parent 0, an id no node has.
    add(0, "Groups");
}

int GroupsTree::add(int parentId, const std::string& text, std::optional<TFormInfo> info) {
    const int id = nextId_++;
    nodes_.push_back(Node{id, parentId, text, std::move(info)});
    return id;
}

void GroupsTree::remove(int id) {
    // The root must stay, since rootId() reads the first node.
    if (id == rootId()) return;
    std::vector<int> doomed{id};
    // The list grows while it is walked, which gathers all levels; an index survives the
    // reallocation that would invalidate an iterator.
    for (size_t k = 0; k < doomed.size(); ++k)
        for (const Node& n : nodes_)
            if (n.parentId == doomed[k]) doomed.push_back(n.id);
    std::erase_if(nodes_, [&](const Node& n) {
        return std::find(doomed.begin(), doomed.end(), n.id) != doomed.end();
    });
}

const GroupsTree::Node* GroupsTree::find(int id) const {
    for (const Node& n : nodes_)
        if (n.id == id) return &n;
    return nullptr;
}

std::vector<const GroupsTree::Node*> GroupsTree::children(int id) const {
    std::vector<const Node*> out;
    for (const Node& n : nodes_)
        if (n.parentId == id) out.push_back(&n);
    return out;
}

void GroupsTree::walk(int id, std::vector<const Node*>& out) const {
    out.push_back(find(id));
    for (const Node* c : children(id)) walk(c->id, out);
}

std::vector<const GroupsTree::Node*> GroupsTree::inTreeOrder() const {
    std::vector<const Node*> out;
    walk(rootId(), out);
    return out;
}

int GroupsTree::lastNodeWithText(const std::string& text) const {
    int found = 0;
    for (const Node* n : inTreeOrder())
        if (n->text == text) found = n->id;
    return found;
}

}  // namespace tessarin
