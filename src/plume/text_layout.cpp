/*
 * Checks the texts of one recorded frame against what is drawn around them. The calls are taken in
 * draw order and cut into layers first; then each non-empty text is tested for its scale, for the
 * panel beneath it, found by walking back through its layer, and for later texts and fills in the
 * same layer. Looking forward from each text reports an overlapping pair once, under the text
 * drawn earlier.
 */
#include "plume/text_layout.hpp"

#include <cstdio>

namespace plume {

namespace {

const Rect2 CANVAS_BOUNDS(0.0f, 0.0f, CANVAS_WIDTH, CANVAS_HEIGHT);

bool is_text(const CanvasCall& c) { return c.op == CanvasOp::TEXT && !c.text.empty(); }
bool is_fill(const CanvasCall& c) { return c.op == CanvasOp::RECT && c.filled; }
// Group 0 means no widget, so two ungrouped calls never count as one.
bool same_widget(const CanvasCall& a, const CanvasCall& b) { return a.group != 0 && a.group == b.group; }
// Half a unit of tolerance lets a fill that misses the canvas edge by rounding still count as
// full.
bool covers_canvas(const CanvasCall& c) { return is_fill(c) && c.global_rect().grow(0.5f).encloses(CANVAS_BOUNDS); }
bool starts_layer(const CanvasCall& c) { return c.op == CanvasOp::COVER || covers_canvas(c); }

// Overlap deeper than `slack` both ways.
bool meet(const Rect2& a, const Rect2& b, float slack) {
    const Rect2 i = a.intersection(b);
    // Strictly more than slack in both directions: with a slack of 1, boxes sharing a strip 40
    // wide and 1 high do not meet.
    return i.size.x > slack && i.size.y > slack;
}

std::string box_text(const Rect2& r) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.0f, %.0f %.0f x %.0f)", r.position.x, r.position.y, r.size.x, r.size.y);
    return buf;
}

}  // namespace

const char* text_fault_name(TextFault fault) {
    switch (fault) {
        case TextFault::OVERLAPS: return "overlaps";
        case TextFault::COVERED: return "covered";
        case TextFault::OUTSIDE: return "outside";
        case TextFault::SQUEEZED: return "squeezed";
    }
    return "?";
}

std::string TextLayoutFinding::describe() const {
    std::string out = std::string(text_fault_name(fault)) + ": \"" + text + "\" " + box_text(box);
    switch (fault) {
        case TextFault::OVERLAPS: out += " and \"" + other + "\" " + box_text(other_box); break;
        case TextFault::COVERED: out += " under the rectangle " + box_text(other_box); break;
        case TextFault::OUTSIDE: out += " leaves its panel " + box_text(other_box); break;
        case TextFault::SQUEEZED: out += " scaled below the smallest size"; break;
    }
    return out;
}

std::vector<TextLayoutFinding> check_text_layout(const RecordingCanvas& canvas, const TextLayoutRules& rules) {
    const std::vector<const CanvasCall*> order = canvas.draw_order();
    // Where each call's layer begins and ends: full-canvas fills cut the frame into layers.
    std::vector<size_t> layer_start(order.size()), layer_end(order.size());
    // A starting call belongs to the layer it opens. With six calls and a full fill at index 3,
    // layer_start is 0 0 0 3 3 3 and layer_end is 3 3 3 6 6 6.
    for (size_t i = 0, start = 0; i < order.size(); ++i) {
        if (starts_layer(*order[i])) start = i;
        layer_start[i] = start;
    }
    for (size_t i = order.size(), end = order.size(); i-- > 0;) {
        layer_end[i] = end;
        if (starts_layer(*order[i])) end = i;
    }

    std::vector<TextLayoutFinding> out;
    for (size_t i = 0; i < order.size(); ++i) {
        const CanvasCall& t = *order[i];
        if (!is_text(t)) continue;
        const Rect2 box = t.text_box();
        if (t.text_scale < 0.999f) out.push_back({TextFault::SQUEEZED, t.text, "", box, {}});

        // The panel it sits on: the last fill under its middle that is opaque enough to be one; of a
        // widget (a gauge's track and fill), the widget's first such fill.
        Rect2 panel = CANVAS_BOUNDS;
        int panel_group = -1;
        for (size_t j = i; j-- > layer_start[i];) {
            const CanvasCall& p = *order[j];
            // Once a grouped fill is found, the walk goes on just through that group's adjoining
            // calls, and an earlier fill replaces it: a text on a 40 wide fill over a 100 wide
            // track is held to the track.
            if (panel_group >= 0 && p.group != panel_group) break;
            if (!is_fill(p) || covers_canvas(p) || p.color.a < rules.panel_alpha) continue;
            const Rect2 r = p.global_rect();
            if (!r.has_point(box.get_center())) continue;
            panel = r;
            if (p.group == 0) break;
            panel_group = p.group;
        }
        if (!panel.grow(rules.slack).encloses(box)) out.push_back({TextFault::OUTSIDE, t.text, "", box, panel});

        bool covered = false;  // told once, by the first rectangle over it
        // Stops at the next layer start, so a modal's shade does not count as covering the texts
        // below it.
        for (size_t j = i + 1; j < layer_end[i]; ++j) {
            const CanvasCall& u = *order[j];
            if (same_widget(t, u)) continue;
            if (is_text(u) && meet(box, u.text_box(), rules.slack)) {
                out.push_back({TextFault::OVERLAPS, t.text, u.text, box, u.text_box()});
            } else if (!covered && is_fill(u) && u.color.a >= rules.opaque_alpha &&
                       meet(box, u.global_rect(), rules.slack)) {
                covered = true;
                out.push_back({TextFault::COVERED, t.text, "", box, u.global_rect()});
            }
        }
    }
    return out;
}

std::vector<std::string> describe_text_layout(const std::vector<TextLayoutFinding>& findings) {
    std::vector<std::string> out;
    out.reserve(findings.size());
    for (const TextLayoutFinding& f : findings) out.push_back(f.describe());
    return out;
}

}  // namespace plume
