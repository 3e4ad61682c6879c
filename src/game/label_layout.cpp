// Labels over figures that stand close together: tried in rings around the wanted place, nearest
// first, so a crowd of officers on one spot still reads name by name.
#include "game/label_layout.hpp"

#include <algorithm>
#include <cmath>

namespace marrowby {

using plume::Rect2;
using plume::Vector2;

namespace {

constexpr float GAP = 2.0f;
constexpr int RINGS = 4;

Rect2 kept_inside(Rect2 r, const Rect2& bounds) {
    r.position.x = std::clamp(r.position.x, bounds.position.x, std::max(bounds.position.x, bounds.end().x - r.size.x));
    r.position.y = std::clamp(r.position.y, bounds.position.y, std::max(bounds.position.y, bounds.end().y - r.size.y));
    return r;
}

bool is_free(const Rect2& r, const std::vector<Rect2>& taken) {
    return std::none_of(taken.begin(), taken.end(), [&](const Rect2& t) { return t.grow(GAP).intersects(r); });
}

}  // namespace

std::vector<Rect2> place_labels(const std::vector<Rect2>& wanted, std::vector<Rect2> taken, const Rect2& bounds) {
    std::vector<Rect2> placed;
    placed.reserve(wanted.size());
    for (const Rect2& want : wanted) {
        const float step_x = want.size.x + GAP * 2, step_y = want.size.y + GAP * 2;
        // Every place of the rings, nearest to the wanted one first; a place lower down counts as
        // twice as far, as it covers the figure itself.
        std::vector<Rect2> tries;
        for (int dy = -RINGS; dy <= RINGS; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                tries.push_back(
                    kept_inside(Rect2(want.position + Vector2(dx * step_x, dy * step_y), want.size), bounds));
        const Vector2 home = kept_inside(want, bounds).get_center();
        const auto cost = [&](const Rect2& r) {
            const Vector2 c = r.get_center();
            return c.distance_squared_to(home) * (c.y > home.y ? 4.0f : 1.0f);
        };
        std::stable_sort(tries.begin(), tries.end(), [&](const Rect2& a, const Rect2& b) { return cost(a) < cost(b); });
        Rect2 chosen = tries.front();
        for (const Rect2& r : tries)
            if (is_free(r, taken)) {
                chosen = r;
                break;
            }
        taken.push_back(chosen);
        placed.push_back(chosen);
    }
    return placed;
}

}  // namespace marrowby
