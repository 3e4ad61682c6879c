#pragma once
// The main loop: one tree of nodes, stepped a frame at a time by the program (App) or by a test.
//
// One step(real_delta) runs these phases, in this order:
//  - deferred: the calls queued since the last frame run;
//  - services: each live frame service (an HTTP client, a transport) is serviced once, deferred
//    calls after;
//  - fixed steps: 60 per second, at most 8 per frame (time beyond that is dropped, so a long stall
//    slows the game instead of freezing it): physics_process on every node that has it on,
//    deferred calls after each;
//  - process: process(delta) on every node that has it on, deferred calls after;
//  - timers: they count down by delta; those that reach zero emit `timeout`, deferred calls after;
//  - freeing: nodes queued for freeing leave the tree, deferred calls after;
//  - clock: the frame counter and elapsed time advance.
// The frame delta is clamped to 0..MAX_FRAME_DELTA. Drawing is separate (draw()), done by the
// program after the step when needs_redraw() says so.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "plume/clock.hpp"
#include "plume/frame_service.hpp"
#include "plume/input.hpp"
#include "plume/node.hpp"
#include "plume/object.hpp"

namespace plume {

class Canvas;
class SceneTree;

// A one-shot countdown made by SceneTree::create_timer; emits `timeout` once when it runs out.
// The tree keeps it until then, so callers need not hold it.
class SceneTreeTimer : public Object, public SignalHost {
public:
    explicit SceneTreeTimer(double seconds);
    std::string class_name() const override { return "SceneTreeTimer"; }
    double get_time_left() const { return time_left_; }
    void set_time_left(double seconds) { time_left_ = seconds; }
    bool has_fired() const { return fired_; }

private:
    friend class SceneTree;
    double time_left_;
    bool fired_ = false;
};
using TimerRef = std::shared_ptr<SceneTreeTimer>;

class SceneTree {
public:
    static constexpr int PHYSICS_TICKS_PER_SECOND = 60;
    static constexpr double PHYSICS_DELTA = 1.0 / PHYSICS_TICKS_PER_SECOND;
    static constexpr int MAX_PHYSICS_STEPS_PER_FRAME = 8;
    static constexpr double MAX_FRAME_DELTA = 0.25;
    // Deferred calls that one flush runs before it leaves the rest for the next (a call that keeps
    // queueing itself must not hang the program).
    static constexpr int MAX_DEFERRED_PER_FLUSH = 100000;

    SceneTree();
    // Takes the root out of the tree (exit_tree hooks run) if finish() was not called.
    ~SceneTree();
    SceneTree(const SceneTree&) = delete;
    SceneTree& operator=(const SceneTree&) = delete;

    // The root node, named "root", inside the tree and ready from the start.
    const NodeRef& root() const { return root_; }

    // One frame with the given real time since the last one (seconds).
    void step(double real_delta);
    // Test stepping: n frames of `delta` each; stops after the frame in which quit() was asked.
    // Gives the number of frames stepped.
    int step_frames(int n, double delta);

    // ---- deferred calls ----
    // Runs fn at the next flush point (after the current callback, before the next frame), in
    // queue order; calls queued by a deferred call run in the same flush. The one call that is safe
    // from another thread (a worker hands its result to the main thread this way); everything else
    // in the tree belongs to the main thread.
    void call_deferred(std::function<void()> fn);
    void flush_deferred();
    size_t deferred_count() const;

    // ---- frame services ----
    // Serviced from the next frame on, in the order added, until the service is destroyed.
    void add_frame_service(std::weak_ptr<FrameService> service);
    void run_frame_services();

    // ---- timers ----
    TimerRef create_timer(double seconds);
    // fn runs once, `seconds` from now.
    TimerRef call_after(double seconds, std::function<void()> fn);

    // ---- input ----
    // Hands the event to every node's input(), deepest and last node first (reverse tree order),
    // then flushes deferred calls.
    void push_input(const InputEvent& event);

    // ---- drawing ----
    // Calls draw() on every node in tree order, draw layer by draw layer from the lowest; layers
    // above 0 are drawn on the canvas overlay. The canvas transform is reset before each node.
    // Clears the redraw request.
    void draw(Canvas& canvas);
    // The nodes draw() would visit, in its order (for tests and tools).
    std::vector<NodeRef> draw_order() const;
    void request_redraw() { redraw_requested_ = true; }
    bool needs_redraw() const { return redraw_requested_; }

    // ---- quitting ----
    // Asks the program to end after this frame with the code.
    void quit(int exit_code = 0);
    bool is_quitting() const { return quitting_; }
    int exit_code() const { return exit_code_; }
    // The root leaves the tree (exit_tree on every node). Idempotent; the tree steps no more.
    void finish();

    // ---- clock ----
    uint64_t frame_count() const { return frames_; }
    uint64_t physics_frame_count() const { return physics_frames_; }
    // Sum of the clamped frame deltas.
    double elapsed() const { return elapsed_; }
    // Fixed-rate time owed but not yet stepped (0 .. PHYSICS_DELTA).
    double physics_accumulator() const { return physics_accumulator_; }
    // The program's clock for deadlines and stamps: the system clock unless one was set (a test
    // sets a TestClock and steps it). Frame deltas are separate and never read it.
    const std::shared_ptr<Clock>& clock() const { return clock_; }
    void set_clock(std::shared_ptr<Clock> clock) { clock_ = clock ? std::move(clock) : system_clock(); }

private:
    friend class Node;
    void queue_delete(const NodeRef& node);
    void free_queued();
    void run_timers(double delta);

    NodeRef root_;
    mutable std::mutex deferred_mutex_;
    std::deque<std::function<void()>> deferred_;
    std::vector<NodeRef> delete_queue_;
    std::vector<TimerRef> timers_;
    std::vector<std::weak_ptr<FrameService>> services_;
    std::shared_ptr<Clock> clock_ = system_clock();
    double physics_accumulator_ = 0.0;
    double elapsed_ = 0.0;
    uint64_t frames_ = 0;
    uint64_t physics_frames_ = 0;
    bool redraw_requested_ = true;  // the first frame is always drawn
    bool quitting_ = false;
    int exit_code_ = 0;
    bool finished_ = false;
};

}  // namespace plume
