// Guests' cars in the two parking rooms: solid for every body, more of them on harder
// difficulties; and the crash that ends a run when the patrol car touches anything before parking.
#include <algorithm>

#include "runtime/service_hotel/runtime_service_hotel.hpp"

namespace marrowby {

namespace {

struct ParkingSlot {
    const char* room;
    plume::Vector2 centre;
};
// Five slots lie in the outer room and four in the front room. The nine of the hardest
// difficulties fill them all, and a larger count would be cut to the table's size.
constexpr ParkingSlot PARKING_SLOTS[] = {
    {"outer_parking", {365, 300}}, {"outer_parking", {625, 300}}, {"outer_parking", {660, 455}},
    {"outer_parking", {830, 610}}, {"outer_parking", {470, 610}}, {"front_parking", {350, 330}},
    {"front_parking", {760, 330}}, {"front_parking", {330, 520}}, {"front_parking", {830, 520}}};
// Half of the solid body, so a car covers 84 by 38 around its centre.
const plume::Vector2 CAR_HALF_SIZE(42, 19);

// Shared by blocking and drawing, so cars are solid exactly in the games where they are drawn.
bool in_hotel_job(const RuntimeServiceHotel& rt) {
    return rt.selected_game_mode == "unarmed" && rt.selected_map == "grand_hotel";
}

}  // namespace

// Difficulties not named here, including unknown ones, get three cars.
int64_t RuntimeServiceHotel::hotel_parking_car_count() {
    const std::string& d = selected_difficulty;
    if (d == "weenie") return 1;
    if (d == "understaffed") return 5;
    if (d == "crime") return 7;
    if (d == "mega" || d == "raid" || d == "nightmare_raid") return 9;
    return 3;
}

void RuntimeServiceHotel::init_hotel_parked_cars() {
    // Both room lists must exist before the loop below appends to them. Replacing the dictionary
    // also removes the cars of the previous shift.
    hotel_parked_cars = plume::Dictionary{{"outer_parking", plume::Array()}, {"front_parking", plume::Array()}};
    std::vector<size_t> order;
    for (size_t i = 0; i < std::size(PARKING_SLOTS); ++i) order.push_back(i);
    // Fisher-Yates through the one generator, so a seeded shift parks the same cars.
    for (size_t i = order.size() - 1; i > 0; --i) std::swap(order[i], order[size_t(rng.randi_range(0, int64_t(i)))]);
    const size_t count = std::min<size_t>(order.size(), size_t(std::max<int64_t>(0, hotel_parking_car_count())));
    for (size_t k = 0; k < count; ++k) {
        // Taking the first entries of a shuffled list gives distinct slots, so two cars never
        // share a place.
        const ParkingSlot& slot = PARKING_SLOTS[order[k]];
        // The rectangle is stored with the car so the blocking test need not rebuild it. A centre
        // of (365, 300) gives a corner at (323, 281).
        plume::Dictionary car{{"pos", slot.centre},
                              {"rect", plume::Rect2(slot.centre - CAR_HALF_SIZE, CAR_HALF_SIZE * 2.0f)},
                              {"tint", random_npc_color(car_color_palette)}};
        hotel_parked_cars.get(slot.room).as_array().push_back(car);
    }
}

// Tests the room it is given, which need not be the officer's. A room without a car list never
// blocks.
bool RuntimeServiceHotel::hotel_dynamic_car_blocks(plume::Vector2 pos, double radius, const std::string& room_id) {
    if (!in_hotel_job(*this)) return false;
    const plume::Variant* cars = hotel_parked_cars.find(room_id);
    if (cars == nullptr || !cars->is_array()) return false;
    const float r = float(radius);
    // The round body is tested as its bounding square. For the car at (365, 300), whose right edge
    // is at 407, a body of radius 10 level with it is free at x 417 and blocked at 416.
    const plume::Rect2 body(pos - plume::Vector2(r, r), plume::Vector2(2 * r, 2 * r));
    for (const plume::Variant& car : cars->as_array()) {
        if (!car.is_dictionary()) continue;
        // Rectangles meeting only along an edge leave room to pass.
        if (car.dict().get("rect", plume::Rect2()).as_rect2().intersects(body)) return true;
    }
    return false;
}

void RuntimeServiceHotel::draw_hotel_parked_cars() {
    if (!in_hotel_job(*this)) return;
    const plume::Variant* cars = hotel_parked_cars.find(current_room);
    if (cars == nullptr || !cars->is_array()) return;
    for (const plume::Variant& car : cars->as_array()) {
        if (!car.is_dictionary()) continue;
        const plume::Dictionary& c = car.dict();
        draw_special_sprite("car", c.get("pos", plume::Vector2()).as_vector2(), 1.0,
                            c.get("tint", plume::Color::white()).as_color(plume::Color::white()));
    }
}

void RuntimeServiceHotel::fail_hotel_car_crash() {
    static const char* CRASH_TEXTS[] = {
        "YOU HIT A PARKED CAR BEFORE CLOCKING IN. THE INSURANCE CLAIM HAS NOW CLOCKED IN FOR YOU.",
        "THE PATROL CAR HAS MADE CONTACT WITH HOTEL PROPERTY. HOTEL PROPERTY WON. YOU ARE NOW BETWEEN JOBS.",
        "YOU CRASHED THE COMPANY CAR BEFORE THE SHIFT STARTED. MANAGEMENT HAS CLASSIFIED THIS AS AGGRESSIVE "
        "ORIENTATION.",
        "VEHICLE CONTACT CONFIRMED. YOUR FIRST INCIDENT REPORT IS ALSO YOUR TERMINATION LETTER."};
    // The reason is set before the run is ended, so it is already in place when end_run executes.
    run_failure_reason = CRASH_TEXTS[rng.randi_range(0, 3)];
    play_sfx("defeat", -2.0);
    end_run(false);
}

}  // namespace marrowby
