#pragma once
// The object tree. A Node is held by shared_ptr (always make it with std::make_shared); a parent
// owns its children, a child knows its parent by plain pointer.
//
// Hooks, as an engine runs them:
//  - enter_tree(): the node joined a tree; parents before children.
//  - ready(): once in a node's life, the first time it is inside the tree; children before parents.
//    A child added to a node that is already ready is made ready inside add_child.
//  - exit_tree(): the node is about to leave the tree; children before parents.
//  - process(delta) each frame and physics_process(delta) at the fixed rate, while switched on
//    (both start off); called in tree order.
//  - input(event) for every event pushed into the tree, deepest and last node first.
//  - draw(canvas) whenever the tree draws a frame, in tree order, lower draw layers first.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plume/input.hpp"
#include "plume/object.hpp"
#include "plume/variant.hpp"

namespace plume {

class Canvas;
class SceneTree;
class Node;
using NodeRef = std::shared_ptr<Node>;

// Draws above every normal layer: the canvas overlay.
inline constexpr int OVERLAY_DRAW_LAYER = 128;

class Node : public Object, public SignalHost {
public:
    Node() = default;
    explicit Node(std::string name) : name_(std::move(name)) {}
    ~Node() override;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    std::string class_name() const override { return "Node"; }

    const std::string& get_name() const { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }

    // ---- hierarchy ----
    // False (one error line) for a null child, one that has a parent, or this node or an ancestor.
    // A child without a name is named after its class.
    bool add_child(const NodeRef& child);
    // The child leaves the tree (exit_tree) before it is unlinked. False when not our child.
    bool remove_child(const NodeRef& child);
    bool remove_child(Node* child);
    Node* get_parent() const { return parent_; }
    int get_child_count() const { return static_cast<int>(children_.size()); }
    // Negative indices count from the end; out of range gives nullptr.
    NodeRef get_child(int index) const;
    const std::vector<NodeRef>& get_children() const { return children_; }
    int get_index() const;
    // "A/B" below this node, "." itself, ".." the parent, "/root/A" from the tree's root.
    // nullptr when any part is missing.
    NodeRef get_node(std::string_view path) const;
    template <class T>
    std::shared_ptr<T> get_node_as(std::string_view path) const {
        return std::dynamic_pointer_cast<T>(get_node(path));
    }
    // First descendant (preorder) with this name; only direct children when not recursive.
    NodeRef find_child(std::string_view name, bool recursive = true) const;
    bool is_ancestor_of(const Node* node) const;
    NodeRef self() { return std::static_pointer_cast<Node>(shared_from_this()); }

    // ---- tree ----
    bool is_inside_tree() const { return tree_ != nullptr; }
    SceneTree* get_tree() const { return tree_; }
    bool is_node_ready() const { return ready_notified_; }

    // ---- callbacks ----
    void set_process(bool enabled) { process_ = enabled; }
    bool is_processing() const { return process_; }
    void set_physics_process(bool enabled) { physics_process_ = enabled; }
    bool is_physics_processing() const { return physics_process_; }
    // While the tree is paused only nodes that keep running get process, physics_process and
    // input. The mark holds for the whole subtree unless a descendant sets its own.
    void set_runs_while_paused(bool runs);
    void clear_runs_while_paused() { has_pause_mark_ = false; }
    bool runs_while_paused() const;
    // Whether the node gets its callbacks now: the tree is not paused, or it keeps running.
    bool can_process() const;

    // ---- drawing ----
    // Asks the tree for a new frame. Every node draws in every drawn frame (the canvas is
    // immediate), so draw() must draw from the node's own state.
    void queue_redraw();
    // A layer set on a node holds for its whole subtree unless a descendant sets its own.
    // Layer 0 is the normal drawing; layers above 0 go to the canvas overlay, above all of it.
    void set_draw_layer(int layer);
    void clear_draw_layer() { has_draw_layer_ = false; }
    // The layer this node draws in (its own, or inherited).
    int get_draw_layer() const;

    // ---- lifetime ----
    // Inside a tree: removed from its parent at the end of the current frame, so it stays usable
    // until then. Outside a tree there is no frame to wait for: it is unlinked from its parent now.
    void queue_free();
    bool is_queued_for_deletion() const { return queued_free_; }
    // Runs fn after the current callback, before the next frame, unless this node is freed first.
    // False (one error line) outside a tree.
    bool call_deferred(std::function<void()> fn);

protected:
    virtual void enter_tree() {}
    virtual void ready() {}
    virtual void exit_tree() {}
    virtual void process(double delta) { (void)delta; }
    virtual void physics_process(double delta) { (void)delta; }
    virtual void input(const InputEvent& event) { (void)event; }
    virtual void draw(Canvas& canvas) { (void)canvas; }

private:
    friend class SceneTree;

    void propagate_enter_tree(SceneTree* tree);
    void propagate_ready();
    void propagate_exit_tree();

    std::string name_;
    Node* parent_ = nullptr;
    std::vector<NodeRef> children_;
    SceneTree* tree_ = nullptr;
    bool ready_notified_ = false;  // ready propagation reached it during this stay in the tree
    bool ready_done_ = false;      // ready() has run (once per life)
    bool process_ = false;
    bool physics_process_ = false;
    bool queued_free_ = false;
    bool exiting_ = false;  // exit hooks of it or its subtree are running
    bool has_draw_layer_ = false;
    int draw_layer_ = 0;
    bool has_pause_mark_ = false;
    bool runs_while_paused_ = false;
};

// A node whose subtree draws in the given layer (OVERLAY_DRAW_LAYER and up for overlays).
class LayerNode : public Node {
public:
    explicit LayerNode(std::string name = {}, int layer = OVERLAY_DRAW_LAYER) : Node(std::move(name)) {
        set_draw_layer(layer);
    }
    std::string class_name() const override { return "LayerNode"; }
};

}  // namespace plume
