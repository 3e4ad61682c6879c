/*
 * Steps a SceneTree by hand to pin down what happens within a frame and in which order: deferred
 * calls, physics steps, process callbacks, timers, input and scene replacement. Nodes are scripted
 * through callbacks, and the outcome is read from a shared journal or from call counts. Other
 * tests cover how a tree ends, by quit, by finish or by destruction, and how a second thread hands
 * work to the stepping thread.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "plume/log.hpp"
#include "tree_fixture.hpp"

using namespace plume;
using tree_test::Journal;
using tree_test::LogNode;
using tree_test::make_node;

TEST(MainLoop, DeferredCallsRunAfterTheCallbackInOrderIncludingNested) {
    Journal j;  // outlives the tree, whose nodes write to it when they leave
    SceneTree tree;
    auto boot = make_node("Boot", &j);
    boot->on_ready = [&](tree_test::LogNode& n) {
        // The node's and the tree's call_deferred feed one queue. A call queued by a running call
        // goes to the back, so "online boot" comes after "second" although its parent ran first.
        n.call_deferred([&] {
            j.push_back("start runtime");
            tree.call_deferred([&] {
                j.push_back("online boot");
                tree.call_deferred([&] { j.push_back("nested twice"); });
            });
        });
        tree.call_deferred([&] { j.push_back("second"); });
        j.push_back("ready returns");
    };
    tree.root()->add_child(boot);
    j.push_back("add_child returned");
    boot->set_process(true);
    boot->on_process = [&](tree_test::LogNode&, double) { j.push_back("process"); };

    // The step empties the queue before it runs process, including calls that were added during
    // the flush, so "process" comes last.
    tree.step(0.016);
    EXPECT_EQ(j, (Journal{"enter:Boot", "ready:Boot", "ready returns", "add_child returned", "start runtime", "second",
                          "online boot", "nested twice", "process"}));
    EXPECT_EQ(tree.deferred_count(), 0u);
}

TEST(MainLoop, DeferredCallOfAFreedNodeIsSkipped) {
    SceneTree tree;
    auto n = make_node("N");
    tree.root()->add_child(n);
    bool ran = false;
    n->call_deferred([&] { ran = true; });
    tree.root()->remove_child(n);
    // This drops the last reference, so the node is gone while its call is still queued. A call
    // made through the node is tied to the node's life, unlike one made through the tree.
    n.reset();
    tree.flush_deferred();
    EXPECT_FALSE(ran);

    auto outside = make_node("Outside");
    LogCapture log;
    // A node outside a tree has no queue to use, so the call is refused and one error is logged.
    EXPECT_FALSE(outside->call_deferred([] {}));
    EXPECT_EQ(log.err().size(), 1u);
}

TEST(MainLoop, SelfRequeueingDeferredCallDoesNotHangAFlush) {
    SceneTree tree;
    int runs = 0;
    // The function captures itself by reference and queues itself on each run, so the queue never
    // runs dry by itself.
    std::function<void()> again = [&] {
        ++runs;
        tree.call_deferred(again);
    };
    tree.call_deferred(again);
    tree.flush_deferred();
    // The flush stops at its limit. The last run has queued one more call, which is the one still
    // waiting below.
    EXPECT_EQ(runs, SceneTree::MAX_DEFERRED_PER_FLUSH);
    EXPECT_EQ(tree.deferred_count(), 1u);
}

TEST(MainLoop, FixedRateStepCountsOverFrameSequences) {
    struct Case {
        const char* what;
        std::vector<double> deltas;
        uint64_t physics_steps;
    };
    // Ten frames of 0.1 s owe 6 steps each, 60 in all, and rounding in the 1/60 and 1/144 sums
    // must not cost a step. Of the three half steps the second completes a step and the third
    // leaves half a step over. The 0.0 frame after the stall shows that the dropped 7 steps do not
    // come back.
    const std::vector<Case> cases = {
        {"1 s at 0.1", std::vector<double>(10, 0.1), 60},
        {"1 s at 1/60", std::vector<double>(60, 1.0 / 60.0), 60},
        {"2 s at 1/144", std::vector<double>(288, 1.0 / 144.0), 120},
        {"half steps", {0.5 / 60, 0.5 / 60, 0.5 / 60}, 1},
        // 0.25 s owes 15 steps; only 8 run and the rest is dropped.
        {"stall is capped", {0.25, 0.0}, 8},
        // A huge delta is clamped to 0.25 first.
        {"clamped", {5.0}, 8},
        {"negative and NaN count as zero", {-1.0, std::nan("")}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SceneTree tree;
        auto n = make_node("N");
        n->set_physics_process(true);
        n->set_process(true);
        double physics_delta = 0;
        n->on_physics = [&](tree_test::LogNode&, double d) { physics_delta = d; };
        tree.root()->add_child(n);
        for (double d : c.deltas) tree.step(d);
        EXPECT_EQ(tree.physics_frame_count(), c.physics_steps);
        EXPECT_EQ(static_cast<uint64_t>(n->physics_calls), c.physics_steps);
        // Process runs once per frame whatever the delta, so even the negative and NaN frames
        // count here.
        EXPECT_EQ(n->process_calls, static_cast<int>(c.deltas.size()));
        // Without a physics step the callback never sets physics_delta, so there is nothing to
        // compare.
        if (c.physics_steps) {
            EXPECT_DOUBLE_EQ(physics_delta, 1.0 / 60.0);
        }
        // Less than one whole step may be left over, even after a stall whose surplus was dropped.
        EXPECT_LT(tree.physics_accumulator(), SceneTree::PHYSICS_DELTA);
    }
}

TEST(MainLoop, ProcessSwitchesAndClock) {
    SceneTree tree;
    auto n = make_node("N");
    tree.root()->add_child(n);
    double last_delta = -1;
    n->on_process = [&](tree_test::LogNode&, double d) { last_delta = d; };
    tree.step(0.1);
    EXPECT_EQ(n->process_calls, 0);  // off until switched on
    EXPECT_EQ(n->physics_calls, 0);
    n->set_process(true);
    tree.step(1.0);
    EXPECT_EQ(n->process_calls, 1);
    EXPECT_DOUBLE_EQ(last_delta, SceneTree::MAX_FRAME_DELTA);
    n->set_process(false);
    EXPECT_EQ(tree.step_frames(3, 0.05), 3);
    EXPECT_EQ(n->process_calls, 1);
    // The frames are 1 + 1 + 3, counted even while the node's processing is off. The step of 1.0
    // enters the elapsed time as the clamped 0.25.
    EXPECT_EQ(tree.frame_count(), 5u);
    EXPECT_NEAR(tree.elapsed(), 0.1 + 0.25 + 0.15, 1e-12);
}

TEST(MainLoop, TimersFireOnceWhenTheirTimeRunsOut) {
    Journal j;  // outlives the tree, whose nodes write to it when they leave
    SceneTree tree;
    TimerRef t = tree.create_timer(0.5);
    ASSERT_TRUE(t->has_signal("timeout"));
    t->connect("timeout", [&](const Array&) {
        j.push_back("timeout@" + std::to_string(tree.frame_count()));
        // A timer made while timers run waits for the next frame.
        tree.call_after(0.0, [&] { j.push_back("chained@" + std::to_string(tree.frame_count())); });
    });
    // Two frames of 0.1 use up the 0.2, so this fires in the second frame, which has index 1.
    tree.call_after(0.2, [&] { j.push_back("after@" + std::to_string(tree.frame_count())); });
    t.reset();  // the tree keeps it until it fires

    // Ten frames run well past the last expected firing, so a timer that fired twice would show up
    // in the journal.
    tree.step_frames(10, 0.1);
    // frame_count() counts frames already finished: the 5th frame has index 4.
    EXPECT_EQ(j, (Journal{"after@1", "timeout@4", "chained@5"}));
}

TEST(MainLoop, QuitEndsSteppingWithTheExitCode) {
    SceneTree tree;
    EXPECT_FALSE(tree.is_quitting());
    EXPECT_EQ(tree.exit_code(), 0);
    auto server = make_node("MarrowbyDedicatedServer");
    server->set_process(true);
    server->on_process = [&](tree_test::LogNode& n, double) {
        if (n.process_calls == 3) n.get_tree()->quit(12);
    };
    tree.root()->add_child(server);
    // The return value is the number of frames that ran: 3 of the 100 asked for, with the quitting
    // frame included.
    EXPECT_EQ(tree.step_frames(100, 0.1), 3);
    EXPECT_TRUE(tree.is_quitting());
    EXPECT_EQ(tree.exit_code(), 12);
}

TEST(MainLoop, FinishTakesEveryNodeOutOfTheTree) {
    Journal j;
    {
        SceneTree tree;
        auto a = make_node("A", &j);
        auto b = make_node("B", &j);
        tree.root()->add_child(a);
        a->add_child(b);
        // Drops the enter and ready entries so that only the leaving is compared.
        j.clear();
        tree.finish();
        EXPECT_EQ(j, (Journal{"exit:B", "exit:A"}));
        EXPECT_FALSE(a->is_inside_tree());
        tree.finish();
        tree.step(0.1);  // no-op once finished
        EXPECT_EQ(tree.frame_count(), 0u);
    }
    // Neither the second finish() nor the destruction of the finished tree took the nodes out
    // again.
    EXPECT_EQ(j.size(), 2u);
    {
        // A tree destroyed without finish() still takes its nodes out, so C gets its exit
        // callback.
        SceneTree tree;
        tree.root()->add_child(make_node("C", &j));
    }
    EXPECT_EQ(j.back(), "exit:C");
}

TEST(MainLoop, WorkerThreadsHandResultsOverByDeferredCall) {
    SceneTree tree;
    const std::thread::id main_id = std::this_thread::get_id();
    // These need no lock: the deferred calls run on the thread that steps the tree, and that same
    // thread reads the values.
    int delivered = 0;
    bool all_on_main = true;
    std::thread worker([&] {
        for (int i = 0; i < 500; ++i)
            tree.call_deferred([&] {
                ++delivered;
                all_on_main = all_on_main && std::this_thread::get_id() == main_id;
            });
    });
    while (delivered < 500) tree.step(0.0);  // flushes race with the worker's queueing
    // The worker may still be returning from its last call_deferred when the 500th result arrives,
    // so it must be joined before the tree is destroyed. Destroying a std::thread that is still
    // joinable would end the program.
    worker.join();
    EXPECT_EQ(delivered, 500);
    EXPECT_TRUE(all_on_main);
}

TEST(MainLoop, PauseStopsAllButTheNodesMarkedToKeepRunning) {
    Journal journal;
    SceneTree tree;
    auto game = make_node("game", &journal);
    auto overlay = make_node("overlay", &journal);
    auto overlay_child = make_node("overlay_child", &journal);
    // Only the overlay is marked. Its child inherits the setting, which is why the checks below
    // look at the child.
    overlay->set_runs_while_paused(true);
    overlay->add_child(overlay_child);
    for (auto& n : {game, overlay, overlay_child}) {
        n->set_process(true);
        n->set_physics_process(true);
    }
    tree.root()->add_child(game);
    tree.root()->add_child(overlay);
    tree.set_paused(true);
    // A delta of exactly one physics step gives each running node one physics call and one process
    // call.
    tree.step(SceneTree::PHYSICS_DELTA);
    tree.push_input(KeyEvent{Key::Escape});
    EXPECT_EQ(game->process_calls + game->physics_calls, 0);
    EXPECT_EQ(overlay_child->process_calls, 1);
    EXPECT_EQ(overlay_child->physics_calls, 1);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "input:game"), 0);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "input:overlay_child"), 1);

    tree.set_paused(false);
    tree.step(SceneTree::PHYSICS_DELTA);
    // The count is one and not two: the frame missed during the pause is not made up for.
    EXPECT_EQ(game->process_calls, 1);
}

TEST(MainLoop, OverlaysTakeInputFirstAndCanKeepItFromTheGame) {
    Journal journal;
    SceneTree tree;
    auto overlay = make_node("overlay", &journal);
    overlay->set_draw_layer(OVERLAY_DRAW_LAYER);
    auto game = make_node("game", &journal);
    // Input normally goes to the last added sibling first, which would be the game; the draw layer
    // is what puts the overlay ahead.
    tree.root()->add_child(overlay);
    tree.root()->add_child(game);
    bool keep = false;
    overlay->on_input = [&](LogNode&, const InputEvent&) {
        if (keep) tree.set_input_as_handled();
    };
    tree.push_input(KeyEvent{Key::Escape});
    keep = true;
    tree.push_input(KeyEvent{Key::Escape});
    // The last three entries leave out the enter and ready lines. The first key reaches overlay
    // and game, the second only the overlay, because it was marked as handled there.
    const Journal inputs(journal.end() - 3, journal.end());
    EXPECT_EQ(inputs, (Journal{"input:overlay", "input:game", "input:overlay"}));
}

TEST(MainLoop, SceneReplacementTakesAFreshCopyAtTheEndOfTheFrame) {
    SceneTree tree;
    int made = 0;
    // Each copy gets the next number, so the name tells which instance is current.
    tree.register_scene("level", [&] { return make_node("level" + std::to_string(++made)); });
    EXPECT_FALSE(tree.request_scene_replacement(make_node("x"), "level")) << "no current scene yet";
    ASSERT_TRUE(tree.change_scene("level"));
    EXPECT_EQ(tree.current_scene_definition(), "level");
    // This reference keeps the old scene alive after it is replaced, so it can still be asked
    // whether it is in the tree.
    NodeRef first = tree.current_scene();

    NodeRef seen_during_frame;
    auto watcher = make_node("watcher");
    watcher->set_process(true);
    watcher->on_process = [&](LogNode&, double) { seen_during_frame = tree.current_scene(); };
    // The watcher hangs from the root and not from the scene.
    tree.root()->add_child(watcher);

    ASSERT_TRUE(tree.request_scene_replacement(tree.instantiate_scene("level"), "level"));
    // This builds a third copy, which is refused. The name "level2" further down shows that the
    // first request was the one carried out.
    EXPECT_FALSE(tree.request_scene_replacement(tree.instantiate_scene("level"), "level"))
        << "a second request while one waits";
    tree.step(0.016);
    EXPECT_EQ(seen_during_frame, first) << "the replacement waits for the end of the frame";
    EXPECT_NE(tree.current_scene(), first);
    EXPECT_FALSE(first->is_inside_tree());
    EXPECT_EQ(tree.current_scene()->get_name(), "level2");
    EXPECT_FALSE(tree.scene_replacement_pending());

    // A scene adopted from elsewhere has no definition behind it.
    ASSERT_TRUE(tree.set_current_scene(make_node("handmade")));
    EXPECT_EQ(tree.current_scene_definition(), "");
    EXPECT_EQ(tree.instantiate_scene("missing"), nullptr);
}
