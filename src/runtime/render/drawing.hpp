#pragma once
// What a drawing file opens with: the canvas, the text helpers, the shared palette, and the value
// and geometry types named without their namespace. For drawing .cpp files only: it brings those
// names into marrowby.
#include "plume/canvas.hpp"
#include "plume/format.hpp"
#include "plume/variant.hpp"
#include "runtime/render/render_palette.hpp"

namespace marrowby {

using plume::Array;
using plume::Color;
using plume::Dictionary;
using plume::Rect2;
using plume::TextAlign;
using plume::Variant;
using plume::Vector2;

using render_palette::BODY;
using render_palette::CARD_FILL;
using render_palette::CARD_OUTLINE;
using render_palette::CYAN;
using render_palette::DIM_TEXT;
using render_palette::hex;
using render_palette::INFO;
using render_palette::PLAIN_OUTLINE;
using render_palette::ROW_OUTLINE;
using render_palette::SELECTED_OUTLINE;
using render_palette::TITLE;
using render_palette::WARNING;
using render_palette::with_alpha;
using render_palette::YELLOW;

}  // namespace marrowby
