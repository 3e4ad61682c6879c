#pragma once
// Colours the drawing code shares (the menu screens' card fills and outlines, titles, body and value
// text), and how it spells one. Header-only, so any layer that draws may include it.
#include "plume/math.hpp"

namespace marrowby::render_palette {

// A colour as the drawing code spells it, "#rrggbb" or "#rrggbbaa".
inline plume::Color hex(const char* h) { return plume::Color::from_hex(h); }
// The same colour at another opacity.
inline plume::Color with_alpha(plume::Color c, double alpha) { return plume::Color(c, float(alpha)); }

inline const plume::Color CARD_FILL = plume::Color::from_hex("#10191d");
inline const plume::Color CARD_OUTLINE = plume::Color::from_hex("#617176");
inline const plume::Color ROW_OUTLINE = plume::Color::from_hex("#45575b");
inline const plume::Color TITLE = plume::Color::from_hex("#e4e976");
inline const plume::Color YELLOW = plume::Color::from_hex("#dfe970");
inline const plume::Color INFO = plume::Color::from_hex("#75ccd5");
inline const plume::Color BODY = plume::Color::from_hex("#aebbbc");
inline const plume::Color LIGHT = plume::Color::from_hex("#e4e8de");
// The officer screens' cards.
inline const plume::Color SELECTED_OUTLINE = plume::Color::from_hex("#dce870");
inline const plume::Color PLAIN_OUTLINE = plume::Color::from_hex("#53656a");
inline const plume::Color DIM_TEXT = plume::Color::from_hex("#7d8a8d");
inline const plume::Color CYAN = plume::Color::from_hex("#78ced6");
// What went wrong or needs the player: refusals, failures, a step still to take.
inline const plume::Color WARNING = plume::Color::from_hex("#efb56a");

}  // namespace marrowby::render_palette
