#pragma once
// A node that writes its hooks into a shared journal, and a canvas that remembers rectangle
// colours, so tests can read the order things happened in.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plume/canvas.hpp"
#include "plume/main_loop.hpp"
#include "plume/node.hpp"

namespace tree_test {

using Journal = std::vector<std::string>;

// Only enter, ready, exit and input reach the journal. The two process hooks are counted instead,
// and draw leaves no trace unless on_draw is set.
class LogNode : public plume::Node {
public:
    // The journal is borrowed, so it must outlive the node; null turns logging off.
    LogNode(std::string name, Journal* journal) : Node(std::move(name)), journal_(journal) {}

    std::function<void(LogNode&)> on_ready;
    std::function<void(LogNode&)> on_enter;
    std::function<void(LogNode&)> on_exit;
    std::function<void(LogNode&, double)> on_process;
    std::function<void(LogNode&, double)> on_physics;
    std::function<void(LogNode&, const plume::InputEvent&)> on_input;
    std::function<void(LogNode&, plume::Canvas&)> on_draw;
    int process_calls = 0;
    int physics_calls = 0;

protected:
    void enter_tree() override {
        // The line is written before the callback runs, so anything the callback makes other nodes
        // log comes after it.
        note("enter");
        if (on_enter) on_enter(*this);
    }
    void ready() override {
        note("ready");
        if (on_ready) on_ready(*this);
    }
    void exit_tree() override {
        note("exit");
        if (on_exit) on_exit(*this);
    }
    void process(double delta) override {
        // Counted before the callback, which therefore sees 1 on its first call.
        ++process_calls;
        if (on_process) on_process(*this, delta);
    }
    void physics_process(double delta) override {
        ++physics_calls;
        if (on_physics) on_physics(*this, delta);
    }
    void input(const plume::InputEvent& event) override {
        note("input");
        if (on_input) on_input(*this, event);
    }
    void draw(plume::Canvas& canvas) override {
        if (on_draw) on_draw(*this, canvas);
    }

private:
    void note(const char* what) {
        // The name is read at each call, so a renamed node logs under its new name.
        if (journal_) journal_->push_back(std::string(what) + ":" + get_name());
    }
    Journal* journal_;
};

inline std::shared_ptr<LogNode> make_node(const std::string& name, Journal* journal = nullptr) {
    return std::make_shared<LogNode>(name, journal);
}

// Keeps only what reaches the backend, in the order it reaches it (overlay after end_frame).
class ColourCanvas final : public plume::Canvas {
public:
    std::vector<float> reds;  // the red channel of each filled rectangle, as a tag

protected:
    void do_clear(plume::Color) override {}
    void do_rect(plume::Rect2, plume::Color color, bool, float) override { reds.push_back(color.r); }
    void do_line(plume::Vector2, plume::Vector2, plume::Color, float) override {}
    void do_polyline(const std::vector<plume::Vector2>&, plume::Color, float, bool) override {}
    void do_arc(plume::Vector2, float, float, float, int, plume::Color, float) override {}
    void do_circle(plume::Vector2, float, plume::Color) override {}
    void do_polygon(const std::vector<plume::Vector2>&, plume::Color) override {}
    void do_triangle(const plume::Vector2[3], const plume::Color[3]) override {}
    void do_texture(const plume::TextureRef&, plume::Rect2, plume::Rect2, plume::Color, bool) override {}
    void do_text(plume::Vector2, std::string_view, int, plume::Color, plume::TextAlign, float, float,
                 const TextPlacement&) override {}
};

}  // namespace tree_test
