#include "plume/node.hpp"

#include <algorithm>

#include "plume/log.hpp"
#include "plume/main_loop.hpp"

namespace plume {

Node::~Node() {
    // Children someone else still holds must not point back at a freed parent.
    for (auto& child : children_)
        if (child && child->parent_ == this) child->parent_ = nullptr;
}

bool Node::is_ancestor_of(const Node* node) const {
    for (const Node* p = node ? node->parent_ : nullptr; p; p = p->parent_)
        if (p == this) return true;
    return false;
}

bool Node::add_child(const NodeRef& child) {
    if (!child) {
        print_error("Plume: add_child got no node");
        return false;
    }
    if (child.get() == this || child->is_ancestor_of(this)) {
        print_error("Plume: add_child would make \"" + child->name_ + "\" its own ancestor");
        return false;
    }
    if (child->parent_) {
        print_error("Plume: \"" + child->name_ + "\" already has a parent");
        return false;
    }
    if (child->name_.empty()) child->name_ = child->class_name();
    children_.push_back(child);
    child->parent_ = this;
    // A node on its way out of the tree (its exit hooks are running) takes new children along
    // outside: entering them would leave them pointing at a tree they never leave.
    if (tree_ && !exiting_) {
        NodeRef keep = child;  // a hook may remove it again
        keep->propagate_enter_tree(tree_);
        // A parent still entering (or not yet ready) readies its new children with itself.
        if (ready_notified_ && keep->parent_ == this && keep->tree_) keep->propagate_ready();
    }
    return true;
}

bool Node::remove_child(const NodeRef& child) { return remove_child(child.get()); }

bool Node::remove_child(Node* child) {
    if (!child || child->parent_ != this) {
        print_error("Plume: remove_child got a node that is not a child");
        return false;
    }
    auto it = std::find_if(children_.begin(), children_.end(), [&](const NodeRef& c) { return c.get() == child; });
    if (it == children_.end()) return false;
    NodeRef keep = *it;
    if (keep->tree_) keep->propagate_exit_tree();
    // exit_tree hooks may have moved things around; unlink wherever it is now.
    if (keep->parent_ == this) {
        std::erase(children_, keep);
        keep->parent_ = nullptr;
    }
    return true;
}

NodeRef Node::get_child(int index) const {
    const int n = get_child_count();
    if (index < 0) index += n;
    if (index < 0 || index >= n) return nullptr;
    return children_[static_cast<size_t>(index)];
}

int Node::get_index() const {
    if (!parent_) return -1;
    const auto& siblings = parent_->children_;
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this) return static_cast<int>(i);
    return -1;
}

NodeRef Node::get_node(std::string_view path) const {
    Node* at = const_cast<Node*>(this);
    if (path.empty()) return nullptr;
    if (path.front() == '/') {
        if (!tree_) return nullptr;
        at = nullptr;  // the first part must name the root
        path.remove_prefix(1);
    }
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty() || part == ".") {
            if (!at) return nullptr;
            continue;
        }
        if (!at) {
            if (part != tree_->root()->name_) return nullptr;
            at = tree_->root().get();
            continue;
        }
        if (part == "..") {
            at = at->parent_;
            if (!at) return nullptr;
            continue;
        }
        Node* next = nullptr;
        for (const auto& c : at->children_)
            if (c->name_ == part) {
                next = c.get();
                break;
            }
        if (!next) return nullptr;
        at = next;
    }
    if (!at) return nullptr;
    return std::static_pointer_cast<Node>(at->shared_from_this());
}

NodeRef Node::find_child(std::string_view name, bool recursive) const {
    for (const auto& c : children_) {
        if (c->name_ == name) return c;
        if (recursive)
            if (NodeRef found = c->find_child(name, true)) return found;
    }
    return nullptr;
}

void Node::queue_redraw() {
    if (tree_) tree_->request_redraw();
}

void Node::set_draw_layer(int layer) {
    draw_layer_ = layer;
    has_draw_layer_ = true;
    queue_redraw();
}

int Node::get_draw_layer() const {
    for (const Node* n = this; n; n = n->parent_)
        if (n->has_draw_layer_) return n->draw_layer_;
    return 0;
}

void Node::set_runs_while_paused(bool runs) {
    has_pause_mark_ = true;
    runs_while_paused_ = runs;
}

bool Node::runs_while_paused() const {
    for (const Node* n = this; n; n = n->parent_)
        if (n->has_pause_mark_) return n->runs_while_paused_;
    return false;
}

bool Node::can_process() const { return !tree_ || !tree_->is_paused() || runs_while_paused(); }

void Node::queue_free() {
    if (tree_) {
        if (queued_free_) return;
        queued_free_ = true;
        tree_->queue_delete(self());
        return;
    }
    if (parent_) parent_->remove_child(this);
}

bool Node::call_deferred(std::function<void()> fn) {
    if (!tree_) {
        print_error("Plume: call_deferred on \"" + name_ + "\", which is outside the tree");
        return false;
    }
    std::weak_ptr<Object> weak = weak_from_this();
    tree_->call_deferred([weak, fn = std::move(fn)] {
        if (auto alive = weak.lock()) fn();
    });
    return true;
}

void Node::propagate_enter_tree(SceneTree* tree) {
    tree_ = tree;
    enter_tree();
    queue_redraw();
    // Children added by the hook above have been entered by add_child already.
    const std::vector<NodeRef> children = children_;
    for (const auto& c : children)
        if (c->parent_ == this && !c->tree_ && tree_) c->propagate_enter_tree(tree);
}

void Node::propagate_ready() {
    ready_notified_ = true;
    const std::vector<NodeRef> children = children_;
    for (const auto& c : children)
        if (c->parent_ == this && c->tree_ && !c->ready_notified_) c->propagate_ready();
    if (!tree_) return;  // a child's ready took us out again
    if (!ready_done_) {
        ready_done_ = true;
        ready();
    }
}

void Node::propagate_exit_tree() {
    exiting_ = true;
    const std::vector<NodeRef> children = children_;
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if ((*it)->parent_ == this && (*it)->tree_) (*it)->propagate_exit_tree();
    exit_tree();
    tree_ = nullptr;
    ready_notified_ = false;
    exiting_ = false;
}

}  // namespace plume
