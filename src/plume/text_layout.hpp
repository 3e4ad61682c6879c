#pragma once
// Layout faults of the texts of one recorded frame: a text drawn over another, one hidden under an
// opaque rectangle drawn after it, one spilling out of the panel it is drawn on, and one shrunk
// past the smallest font size. Parts of one widget group (Canvas::begin_group) may cover one
// another. A filled rectangle over the whole canvas (a background, a modal's shade) or
// Canvas::begin_cover() starts a new layer: what was drawn before it is not weighed against what
// comes after.
#include <string>
#include <vector>

#include "plume/canvas_recording.hpp"

namespace plume {

enum class TextFault { OVERLAPS, COVERED, OUTSIDE, SQUEEZED };

const char* text_fault_name(TextFault fault);

struct TextLayoutFinding {
    TextFault fault = TextFault::OVERLAPS;
    std::string text;
    std::string other;  // OVERLAPS: the other text
    Rect2 box;          // the text's box (CanvasCall::text_box)
    Rect2 other_box;    // the other text's box, the covering rectangle or the panel left
    // One line: the fault, the text and what it meets, with their boxes.
    std::string describe() const;
};

struct TextLayoutRules {
    // Overlaps and overhangs up to this many canvas units pass (anti-aliased edges, rounding).
    float slack = 1.0f;
    // A filled rectangle at least this opaque hides a text under it...
    float opaque_alpha = 0.8f;
    // ... and one at least this opaque is a panel whose texts must stay inside it.
    float panel_alpha = 0.5f;
};

// In the order the texts appear on screen.
std::vector<TextLayoutFinding> check_text_layout(const RecordingCanvas& canvas, const TextLayoutRules& rules = {});
// Each finding's describe(), for a test's message.
std::vector<std::string> describe_text_layout(const std::vector<TextLayoutFinding>& findings);

}  // namespace plume
