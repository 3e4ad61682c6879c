#pragma once
#include "runtime/session/runtime_session.hpp"

namespace marrowby {

// Where every control of every screen lies on the 1280 x 720 canvas. The drawing and the pointer
// dispatch ask the same operation, evaluated anew at each use, so a control reacts where it is drawn.
class RuntimeLayout : public RuntimeSession {
    // Every operation of the layer with its signature and what it does, generated from the
    // operation list (runtime/contract/runtime_contract.ops) into the build folder.
#include "runtime/layout/runtime_layout_ops.hpp"

public:
    // Controls written with the same numbers by the dispatch and the drawing.
    static constexpr plume::Rect2 PAUSE_RESUME_RECT{465, 330, 350, 62};
    static constexpr plume::Rect2 PAUSE_SETTINGS_RECT{465, 410, 350, 62};
    static constexpr plume::Rect2 PAUSE_ABANDON_RECT{465, 490, 350, 62};
    static constexpr plume::Rect2 QUICK_SETTINGS_BACK_RECT{430, 592, 420, 46};
    static constexpr plume::Rect2 CHECKPOINT_RETURN_RECT{420, 405, 440, 64};
    static constexpr plume::Rect2 CHECKPOINT_END_RECT{420, 492, 440, 54};
    static constexpr plume::Rect2 SUMMARY_RETURN_RECT{455, 600, 370, 60};
    static constexpr plume::Rect2 STORY_PAGE_BUTTON_AREA{920, 628, 210, 48};
    static constexpr plume::Rect2 STORY_PAGE_PICTURE_AREA{110, 110, 1060, 500};
    static constexpr plume::Rect2 STORY_PAGE_BUTTON_DRAWN{920, 620, 210, 50};
    static constexpr int64_t MAX_LISTED_PUBLIC_LOBBIES = 4;
    // Public lobby row i of the join screen.
    static plume::Rect2 public_lobby_row_rect(int64_t i);

    // The controls a release on `screen` is offered, in the dispatch's order, as records {"name",
    // "rect"}. Open dialogs and overlays that take every release stand alone; whether a control
    // acts in the moment (a locked card, a vault not yet learned) is the dispatch's to decide.
    plume::Array screen_controls(const std::string& screen);
    // The name of the first control of `screen` under `point`; "" when none.
    std::string hit_test(const std::string& screen, plume::Vector2 point);
};

}  // namespace marrowby
