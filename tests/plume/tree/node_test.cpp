#include <gtest/gtest.h>

#include "plume/log.hpp"
#include "tree_fixture.hpp"

using namespace plume;
using tree_test::Journal;
using tree_test::make_node;

TEST(Node, AddingASubtreeEntersParentsFirstAndReadiesChildrenFirst) {
    Journal j;  // outlives the tree, whose nodes write to it when they leave
    SceneTree tree;
    auto a = make_node("A", &j);
    auto b = make_node("B", &j);
    auto c = make_node("C", &j);
    a->add_child(b);
    b->add_child(c);
    EXPECT_TRUE(j.empty());  // nothing runs outside the tree
    EXPECT_FALSE(a->is_inside_tree());

    tree.root()->add_child(a);
    EXPECT_EQ(j, (Journal{"enter:A", "enter:B", "enter:C", "ready:C", "ready:B", "ready:A"}));
    EXPECT_TRUE(c->is_inside_tree());
    EXPECT_EQ(c->get_tree(), &tree);

    j.clear();
    tree.root()->remove_child(a);
    EXPECT_EQ(j, (Journal{"exit:C", "exit:B", "exit:A"}));
    EXPECT_FALSE(b->is_inside_tree());
    EXPECT_EQ(a->get_parent(), nullptr);

    // ready() runs once in a node's life; entering again only enters.
    j.clear();
    tree.root()->add_child(a);
    EXPECT_EQ(j, (Journal{"enter:A", "enter:B", "enter:C"}));
}

TEST(Node, ChildrenAddedFromHooksAreReadiedOnce) {
    Journal j;  // outlives the tree, whose nodes write to it when they leave
    SceneTree tree;
    auto parent = make_node("P", &j);
    auto from_enter = make_node("E", &j);
    auto from_ready = make_node("R", &j);
    parent->on_enter = [&](tree_test::LogNode& n) { n.add_child(from_enter); };
    parent->on_ready = [&](tree_test::LogNode& n) { n.add_child(from_ready); };
    tree.root()->add_child(parent);
    // A child added while the parent enters is readied with it (before it); one added in ready()
    // at once.
    EXPECT_EQ(j, (Journal{"enter:P", "enter:E", "ready:E", "ready:P", "enter:R", "ready:R"}));
}

TEST(Node, ChildrenAddedWhileLeavingStayOutsideTheTree) {
    Journal j;
    std::shared_ptr<tree_test::LogNode> late_child, late_sibling;
    {
        SceneTree tree;
        auto parent = make_node("P", &j);
        auto kid = make_node("K", &j);
        late_child = make_node("LateChild", &j);
        late_sibling = make_node("LateSibling", &j);
        parent->add_child(kid);
        parent->on_exit = [&](tree_test::LogNode& n) { n.add_child(late_child); };
        kid->on_exit = [&](tree_test::LogNode&) { parent->add_child(late_sibling); };
        tree.root()->add_child(parent);
        j.clear();
        tree.root()->remove_child(parent);
        EXPECT_EQ(j, (Journal{"exit:K", "exit:P"}));
        EXPECT_FALSE(late_child->is_inside_tree());
        EXPECT_FALSE(late_sibling->is_inside_tree());
        EXPECT_EQ(parent->get_child_count(), 3);

        // Back in the tree, they enter with the rest.
        j.clear();
        parent->on_exit = nullptr;
        kid->on_exit = nullptr;
        tree.root()->add_child(parent);
        EXPECT_TRUE(late_child->is_inside_tree());
        EXPECT_TRUE(late_sibling->is_inside_tree());
        tree.root()->remove_child(parent);
    }
    // The tree is gone; nodes that outlive it must not reach for it.
    late_child->queue_redraw();
    EXPECT_EQ(late_child->get_tree(), nullptr);
}

TEST(Node, RefusesBadChildren) {
    SceneTree tree;
    auto a = make_node("A");
    auto b = make_node("B");
    a->add_child(b);
    LogCapture log;
    EXPECT_FALSE(a->add_child(nullptr));
    EXPECT_FALSE(b->add_child(a));  // a cycle
    EXPECT_FALSE(a->add_child(a));
    EXPECT_FALSE(tree.root()->add_child(b));  // already has a parent
    EXPECT_FALSE(tree.root()->remove_child(b));
    EXPECT_EQ(log.err().size(), 5u);
    EXPECT_EQ(a->get_child_count(), 1);
}

TEST(Node, Lookups) {
    SceneTree tree;
    auto a = make_node("A");
    auto b = make_node("B");
    auto c = make_node("C");
    auto d = make_node("D");
    tree.root()->add_child(a);
    a->add_child(b);
    b->add_child(c);
    a->add_child(d);
    auto unnamed = std::make_shared<Node>();
    a->add_child(unnamed);

    EXPECT_EQ(a->get_node("B/C"), c);
    EXPECT_EQ(c->get_node("../../D"), d);
    EXPECT_EQ(c->get_node("."), c);
    EXPECT_EQ(d->get_node("/root/A/B/C"), c);
    EXPECT_EQ(a->get_node("B/X"), nullptr);
    EXPECT_EQ(a->get_node("/other/A"), nullptr);
    EXPECT_EQ(a->get_node(""), nullptr);
    EXPECT_EQ(tree.root()->get_node("../x"), nullptr);

    EXPECT_EQ(tree.root()->find_child("C"), c);
    EXPECT_EQ(tree.root()->find_child("C", false), nullptr);
    EXPECT_EQ(a->get_child(0), b);
    EXPECT_EQ(a->get_child(-1), unnamed);
    EXPECT_EQ(a->get_child(3), nullptr);
    EXPECT_EQ(a->get_child_count(), 3);
    EXPECT_EQ(d->get_index(), 1);
    EXPECT_EQ(unnamed->get_name(), "Node");
}

TEST(Node, QueueFreeWaitsForTheEndOfTheFrame) {
    Journal j;  // outlives the tree, whose nodes write to it when they leave
    SceneTree tree;
    auto parent = make_node("P", &j);
    auto doomed = make_node("Doomed", &j);
    tree.root()->add_child(parent);
    parent->add_child(doomed);
    doomed->set_process(true);
    parent->set_process(true);
    std::weak_ptr<Node> weak = doomed;

    bool valid_later_in_frame = false;
    doomed->on_process = [](tree_test::LogNode& n, double) { n.queue_free(); };
    parent->on_process = [&](tree_test::LogNode&, double) {};
    // A timer fires after process in the same frame: the node must still be whole then.
    tree.call_after(0.0, [&] {
        auto n = weak.lock();
        valid_later_in_frame = n && n->is_inside_tree() && n->get_parent() == parent.get();
    });
    doomed.reset();
    j.clear();

    tree.step(0.1);
    EXPECT_TRUE(valid_later_in_frame);
    EXPECT_EQ(j, (Journal{"exit:Doomed"}));
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(parent->get_child_count(), 0);
}

TEST(Node, QueueFreeOfParentAndChildAndOutsideTheTree) {
    SceneTree tree;
    auto p = make_node("P");
    auto c = make_node("C");
    tree.root()->add_child(p);
    p->add_child(c);
    c->queue_free();
    p->queue_free();
    p->queue_free();  // twice is once
    std::weak_ptr<Node> wp = p, wc = c;
    p.reset();
    c.reset();
    tree.step(0.0);
    EXPECT_TRUE(wp.expired());
    EXPECT_TRUE(wc.expired());

    // Outside a tree there is no frame: the node leaves its parent at once.
    auto loose = make_node("Loose");
    auto kid = make_node("Kid");
    loose->add_child(kid);
    kid->queue_free();
    EXPECT_EQ(loose->get_child_count(), 0);
}

TEST(Node, DrawLayersInheritAndOverlayDrawsLast) {
    SceneTree tree;
    auto world = make_node("World");
    auto overlay = std::make_shared<LayerNode>("Overlay", 10000);
    auto label = make_node("Label");  // inherits the overlay's layer
    auto hud = make_node("Hud");
    tree.root()->add_child(overlay);  // added first, yet drawn last
    overlay->add_child(label);
    tree.root()->add_child(world);
    tree.root()->add_child(hud);
    hud->set_draw_layer(1);
    world->on_draw = [](tree_test::LogNode&, Canvas& c) {
        c.draw_rect({{0, 0}, {10, 10}}, Color(0.1, 0, 0));
        c.begin_overlay();  // a node's own overlay use must not leak into the next node
    };
    label->on_draw = [](tree_test::LogNode&, Canvas& c) { c.draw_rect({{0, 0}, {10, 10}}, Color(0.3, 0, 0)); };
    hud->on_draw = [](tree_test::LogNode&, Canvas& c) { c.draw_rect({{0, 0}, {10, 10}}, Color(0.2, 0, 0)); };
    auto late = make_node("Late");
    late->on_draw = [](tree_test::LogNode&, Canvas& c) { c.draw_rect({{0, 0}, {10, 10}}, Color(0.05, 0, 0)); };
    tree.root()->add_child(late);

    EXPECT_EQ(label->get_draw_layer(), 10000);
    EXPECT_EQ(world->get_draw_layer(), 0);
    ASSERT_TRUE(tree.needs_redraw());

    tree_test::ColourCanvas canvas;
    canvas.begin_frame();
    tree.draw(canvas);
    canvas.end_frame();
    EXPECT_FALSE(tree.needs_redraw());
    EXPECT_EQ(canvas.reds, (std::vector<float>{0.1f, 0.05f, 0.2f, 0.3f}));
    EXPECT_EQ(canvas.layer(), CanvasLayer::NORMAL);

    world->queue_redraw();
    EXPECT_TRUE(tree.needs_redraw());
}

TEST(Node, InputGoesDeepestAndLastFirst) {
    Journal j;  // outlives the tree, whose nodes write to it when they leave
    SceneTree tree;
    auto a = make_node("A", &j);
    auto a1 = make_node("A1", &j);
    auto b = make_node("B", &j);
    tree.root()->add_child(a);
    a->add_child(a1);
    tree.root()->add_child(b);
    a1->on_input = [&](tree_test::LogNode& n, const InputEvent& e) {
        if (std::holds_alternative<KeyEvent>(e)) n.call_deferred([&] { j.push_back("deferred"); });
    };
    j.clear();
    tree.push_input(KeyEvent{Key::Escape, true, false, 0});
    EXPECT_EQ(j, (Journal{"input:B", "input:A1", "input:A", "deferred"}));
}
