// The skeleton threat: a fixed-size figure of bone lines, the same in every facing.
#include "plume/canvas.hpp"
#include "runtime/combat/runtime_combat.hpp"

namespace marrowby {

void RuntimeCombat::draw_skeleton_enemy(plume::Vector2 p, const std::string& facing, plume::Color tint) {
    (void)facing;
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    using plume::Vector2;
    // Only the bone takes the tint; the eye sockets keep their dark colour. They are drawn after
    // the skull, which would otherwise cover them.
    const plume::Color bone = plume::Color::from_hex("#ddd9bf") * tint, socket = plume::Color::from_hex("#24282a");
    // Offsets are from p with y growing downward: the skull's top is at -29 and the feet at 29.
    canvas.draw_circle(p + Vector2(0, -19), 10, bone);
    canvas.draw_circle(p + Vector2(-4, -21), 2, socket);
    canvas.draw_circle(p + Vector2(4, -21), 2, socket);
    canvas.draw_line(p + Vector2(0, -9), p + Vector2(0, 16), bone, 5.0f);
    canvas.draw_line(p + Vector2(-11, -2), p + Vector2(11, -2), bone, 4.0f);
    // One pass for each side mirrors the leg and the arm.
    for (float side : {-1.0f, 1.0f}) {
        canvas.draw_line(p + Vector2(0, 14), p + Vector2(10 * side, 29), bone, 4.0f);
        canvas.draw_line(p + Vector2(8 * side, 3), p + Vector2(16 * side, 14), bone, 3.0f);
    }
}

}  // namespace marrowby
