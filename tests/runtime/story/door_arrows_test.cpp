// The two arrows that send the officer through a door, the story objective's and the hotel task
// board's, stand at the same spot and point the same way, at the door, whichever edge it is on.
#include <gtest/gtest.h>

#include "plume/canvas_recording.hpp"
#include "support/recording_runtime.hpp"

namespace {

using plume::Dictionary;
using plume::Rect2;
using plume::Vector2;

// Every route begins with the one door the case gives.
class DoorProbe : public marrowby::probe::RecordingRuntime {
public:
    Rect2 door;
    Dictionary first_door_toward_room(const std::string& from, const std::string& to) override {
        (void)from;
        return Dictionary{{"rect", door}, {"to_room", to}};
    }
};

struct Edge {
    const char* name;
    Rect2 door;
    Vector2 inward;  // from the door into the room
};

// The arrow's tip and the middle of its base, as drawn: the first polygon's points.
std::pair<Vector2, Vector2> arrow_of(DoorProbe& rt, bool story) {
    plume::RecordingCanvas canvas;
    rt.draw_canvas = &canvas;
    if (story) rt.draw_story_objective_marker();
    else rt.draw_service_task_markers();
    rt.draw_canvas = nullptr;
    const auto polygons = canvas.find(plume::CanvasOp::POLYGON);
    if (polygons.empty() || polygons[0]->points.size() < 3) return {};
    const auto& p = polygons[0]->points;
    return {p[0], (p[1] + p[2]) * 0.5f};
}

TEST(DoorArrows, StoryAndHotelArrowsStandInsideAndPointAtTheDoorOnEveryEdge) {
    const Edge edges[] = {
        {"right", Rect2(1204, 340, 38, 100), Vector2(-1, 0)},
        {"left", Rect2(38, 340, 38, 100), Vector2(1, 0)},
        {"top", Rect2(590, 92, 100, 38), Vector2(0, 1)},
        {"bottom", Rect2(590, 650, 100, 38), Vector2(0, -1)},
    };
    for (const Edge& e : edges) {
        SCOPED_TRACE(e.name);
        DoorProbe rt;
        rt.screen = "game";
        rt.door = e.door;
        rt.current_room = "somewhere_else";

        rt.selected_game_mode = "story";
        rt.story_level_id = "story_level_1";
        rt.story_objective_index = 1;  // patrol the retail strip, a room away
        const auto story = arrow_of(rt, true);

        rt.selected_game_mode = "unarmed";
        rt.service_tasks.push_back(rt.make_service_task("spill_1", "main_hall", {600, 400}, "a", "A", "i", 1));
        const auto hotel = arrow_of(rt, false);

        const Vector2 c = e.door.get_center();
        EXPECT_NEAR(story.first.distance_to(c + e.inward * 26.0f), 0.0f, 1e-3f) << "story tip";
        EXPECT_NEAR(story.second.distance_to(c + e.inward * 52.0f), 0.0f, 1e-3f) << "story base";
        EXPECT_NEAR(hotel.first.distance_to(story.first), 0.0f, 1e-3f) << "hotel tip";
        EXPECT_NEAR(hotel.second.distance_to(story.second), 0.0f, 1e-3f) << "hotel base";
    }
}

}  // namespace
