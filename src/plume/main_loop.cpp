/*
 * Steps a tree of nodes frame by frame and passes it input and drawing. Walks run over snapshots
 * of node references and check tree_ before calling a node, so hooks may change the tree
 * meanwhile. Changes that must wait, such as deferred calls, frees and scene replacements, are
 * stored and applied at fixed points of step(). The deferred queue has a mutex because other
 * threads may add to it; the rest of the state has no lock.
 */
#include "plume/main_loop.hpp"

#include <algorithm>
#include <cmath>

#include "plume/canvas.hpp"

namespace plume {

namespace {

// Preorder snapshot of the nodes inside the tree; hooks that add or remove nodes mid-walk don't
// disturb it (removed ones are skipped by the walker's checks, new ones wait for the next pass).
void collect(const NodeRef& node, std::vector<NodeRef>& out) {
    // The snapshot shares ownership, so a node that a hook removes stays alive until the walk is
    // over.
    out.push_back(node);
    for (const auto& c : node->get_children()) collect(c, out);
}

// Tolerance for fixed-step accounting, so ten deltas of 0.1 make exactly 60 steps.
constexpr double STEP_EPSILON = 1e-9;

}  // namespace

SceneTreeTimer::SceneTreeTimer(double seconds) : time_left_(seconds) { add_user_signal("timeout"); }

SceneTree::SceneTree() : root_(std::make_shared<Node>("root")) {
    root_->propagate_enter_tree(this);
    root_->propagate_ready();
}

SceneTree::~SceneTree() {
    // Exit hooks may still create timers or defer calls, so this comes before the clearing below.
    finish();
    // Listeners and deferred calls may hold nodes; let them go before the root.
    timers_.clear();
    std::deque<std::function<void()>> dropped;
    {
        // The calls are swapped out under the lock but destroyed after it. Destroying a captured
        // object may itself call call_deferred, which would lock this non-recursive mutex twice.
        std::lock_guard lock(deferred_mutex_);
        dropped.swap(deferred_);
    }
    dropped.clear();
    delete_queue_.clear();
}

void SceneTree::finish() {
    if (finished_) return;
    // Set before the hooks run, so a finish() or step() called from one returns at once.
    finished_ = true;
    if (root_->tree_) root_->propagate_exit_tree();
}

void SceneTree::call_deferred(std::function<void()> fn) {
    if (!fn) return;
    std::lock_guard lock(deferred_mutex_);
    deferred_.push_back(std::move(fn));
}

size_t SceneTree::deferred_count() const {
    std::lock_guard lock(deferred_mutex_);
    return deferred_.size();
}

void SceneTree::flush_deferred() {
    for (int budget = MAX_DEFERRED_PER_FLUSH; budget > 0; --budget) {
        std::function<void()> fn;
        {
            std::lock_guard lock(deferred_mutex_);
            if (deferred_.empty()) return;
            fn = std::move(deferred_.front());
            deferred_.pop_front();
        }
        fn();  // unlocked: it may queue more
    }
}

TimerRef SceneTree::create_timer(double seconds) {
    auto timer = std::make_shared<SceneTreeTimer>(seconds);
    timers_.push_back(timer);
    return timer;
}

TimerRef SceneTree::call_after(double seconds, std::function<void()> fn) {
    TimerRef timer = create_timer(seconds);
    timer->connect("timeout", Callable([fn = std::move(fn)](const Array&) { fn(); }), CONNECT_ONE_SHOT);
    return timer;
}

void SceneTree::run_timers(double delta) {
    if (timers_.empty()) return;
    // Handlers may add timers, which would invalidate iterators into timers_; with a copy, new
    // timers start counting in the next pass.
    const std::vector<TimerRef> timers = timers_;
    for (const auto& t : timers) {
        if (t->fired_) continue;
        t->time_left_ -= delta;
        if (t->time_left_ > STEP_EPSILON) continue;
        t->time_left_ = 0.0;
        // Marked and removed before emitting, so a handler that steps the tree again can't fire
        // this timer twice.
        t->fired_ = true;
        std::erase(timers_, t);
        t->emit_signal("timeout");
    }
}

void SceneTree::queue_delete(const NodeRef& node) { delete_queue_.push_back(node); }

void SceneTree::free_queued() {
    // exit_tree hooks may queue more; those go in the same pass.
    for (int round = 0; round < 64 && !delete_queue_.empty(); ++round) {
        // Swapping leaves delete_queue_ free to grow while hooks run. What they add is taken by
        // the next round; after 64 rounds the remainder waits for the next frame.
        std::vector<NodeRef> queue;
        queue.swap(delete_queue_);
        for (const auto& node : queue) {
            if (Node* parent = node->get_parent()) parent->remove_child(node.get());
            node->queued_free_ = false;
        }
    }
}

void SceneTree::push_input(const InputEvent& event) {
    if (finished_) return;
    // Walked backwards, this offers the event first to the node drawn last, the topmost one. The
    // walk ends as soon as input_handled_ turns true.
    const std::vector<NodeRef> nodes = draw_order();
    input_handled_ = false;
    for (auto it = nodes.rbegin(); it != nodes.rend() && !input_handled_; ++it)
        if ((*it)->tree_ == this && (*it)->can_process()) (*it)->input(event);
    input_handled_ = false;
    flush_deferred();
}

void SceneTree::step(double real_delta) {
    if (finished_) return;
    // A stall of 1 second counts as 0.25, a negative delta or NaN as 0.
    double delta = std::isfinite(real_delta) ? std::clamp(real_delta, 0.0, MAX_FRAME_DELTA) : 0.0;

    flush_deferred();

    run_frame_services();
    flush_deferred();

    std::vector<NodeRef> nodes;
    physics_accumulator_ += delta;
    int steps = 0;
    while (physics_accumulator_ + STEP_EPSILON >= PHYSICS_DELTA && steps < MAX_PHYSICS_STEPS_PER_FRAME) {
        // The tolerance can let a step run slightly early, which would leave a tiny negative
        // remainder.
        physics_accumulator_ = std::max(0.0, physics_accumulator_ - PHYSICS_DELTA);
        ++steps;
        ++physics_frames_;
        // Collected again for each step, so nodes added during one step take part in the next.
        nodes.clear();
        collect(root_, nodes);
        for (const auto& n : nodes)
            if (n->tree_ == this && n->physics_process_ && n->can_process()) n->physics_process(PHYSICS_DELTA);
        flush_deferred();
    }
    // Past the catch-up cap the owed time is dropped (keeping the part of a step in progress).
    if (physics_accumulator_ + STEP_EPSILON >= PHYSICS_DELTA) {
        // A delta of 0.25 owes 15 steps: 8 run and 7 are dropped here. Rounding can make fmod
        // return almost a whole PHYSICS_DELTA instead of 0, and the check below clears that so it
        // doesn't count as an owed step.
        physics_accumulator_ = std::fmod(physics_accumulator_, PHYSICS_DELTA);
        if (physics_accumulator_ + STEP_EPSILON >= PHYSICS_DELTA) physics_accumulator_ = 0.0;
    }

    nodes.clear();
    collect(root_, nodes);
    for (const auto& n : nodes)
        if (n->tree_ == this && n->process_ && n->can_process()) n->process(delta);
    flush_deferred();

    run_timers(delta);
    flush_deferred();

    free_queued();
    flush_deferred();

    // Swapping here, after the node walks, keeps the old scene in place for the whole frame in
    // which the replacement was requested.
    apply_scene_replacement();
    flush_deferred();

    ++frames_;
    elapsed_ += delta;
}

void SceneTree::add_frame_service(std::weak_ptr<FrameService> service) { services_.push_back(std::move(service)); }

void SceneTree::run_frame_services() {
    // A service may add another while it runs: walk by index over a list that can grow.
    for (size_t i = 0; i < services_.size();) {
        // The locked pointer keeps the service alive through its own call. An expired entry is
        // erased without advancing i, since the next one moves into its place.
        if (std::shared_ptr<FrameService> s = services_[i].lock()) {
            s->service_frame();
            ++i;
        } else {
            services_.erase(services_.begin() + static_cast<long>(i));
        }
    }
}

int SceneTree::step_frames(int n, double delta) {
    int done = 0;
    while (done < n && !quitting_ && !finished_) {
        step(delta);
        ++done;
    }
    return done;
}

std::vector<NodeRef> SceneTree::draw_order() const {
    std::vector<NodeRef> nodes;
    collect(root_, nodes);
    std::vector<std::pair<int, NodeRef>> layered;
    layered.reserve(nodes.size());
    for (auto& n : nodes) layered.emplace_back(n->get_draw_layer(), std::move(n));
    // Stability keeps tree order within a layer: nodes a, b, c on layers 0, 1, 0 come out as a, c,
    // b.
    std::stable_sort(layered.begin(), layered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<NodeRef> out;
    out.reserve(layered.size());
    for (auto& [layer, n] : layered) out.push_back(std::move(n));
    return out;
}

void SceneTree::draw(Canvas& canvas) {
    // Cleared before the walk, so a redraw requested from within a draw() survives for the next
    // frame.
    redraw_requested_ = false;
    if (finished_) return;
    for (const auto& n : draw_order()) {
        if (n->tree_ != this) continue;  // removed by an earlier draw
        canvas.reset_transform();
        if (n->get_draw_layer() > 0) canvas.begin_overlay();
        else canvas.end_overlay();
        n->draw(canvas);
    }
    canvas.end_overlay();
    canvas.reset_transform();
}

void SceneTree::register_scene(const std::string& name, SceneFactory factory) {
    if (factory) scenes_[name] = std::move(factory);
    else scenes_.erase(name);
}

bool SceneTree::has_scene_definition(const std::string& name) const { return scenes_.contains(name); }

NodeRef SceneTree::instantiate_scene(const std::string& name) const {
    const auto it = scenes_.find(name);
    if (it == scenes_.end()) return nullptr;
    NodeRef scene = it->second();
    // A factory must hand over a node without a parent; one already placed elsewhere is refused.
    return scene && !scene->get_parent() ? scene : nullptr;
}

NodeRef SceneTree::current_scene() const {
    NodeRef scene = current_scene_.lock();
    return scene && scene->tree_ == this ? scene : nullptr;
}

bool SceneTree::set_current_scene(const NodeRef& scene) {
    if (!scene) return false;
    // The new scene is added before the old one goes, so a refused add_child leaves the current
    // scene untouched. For a moment both are under the root.
    if (scene->get_parent() != root_.get() && !root_->add_child(scene)) return false;
    if (NodeRef old = current_scene(); old && old != scene) root_->remove_child(old);
    current_scene_ = scene;
    // A scene set directly has no definition name; change_scene and apply_scene_replacement fill
    // it in after this returns.
    current_definition_.clear();
    return true;
}

bool SceneTree::change_scene(const std::string& name) {
    NodeRef scene = instantiate_scene(name);
    if (!scene || !set_current_scene(scene)) return false;
    current_definition_ = name;
    return true;
}

bool SceneTree::request_scene_replacement(const NodeRef& fresh, const std::string& definition) {
    // The first request wins: another is refused until the pending one has been applied.
    if (!fresh || fresh->get_parent() || fresh->tree_ || pending_scene_ || !current_scene()) return false;
    pending_scene_ = fresh;
    pending_definition_ = definition;
    return true;
}

void SceneTree::apply_scene_replacement() {
    if (!pending_scene_) return;
    // The slot is emptied before the swap, so a hook run by the swap can file a new request, which
    // waits for the next frame.
    NodeRef fresh = std::move(pending_scene_);
    pending_scene_ = nullptr;
    const std::string definition = std::move(pending_definition_);
    if (set_current_scene(fresh)) current_definition_ = definition;
}

void SceneTree::quit(int exit_code) {
    // Only records the request: the current step runs to its end, and step_frames checks the flag
    // before starting another.
    quitting_ = true;
    exit_code_ = exit_code;
}

}  // namespace plume
