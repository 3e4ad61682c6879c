// One frame of the hotel's people: a full house on the hardest difficulty, watched from the
// lobby (its people walk, ask for waypoints and collide) or from the back room, where no guest
// may go and no staff member stands while the desk worker is at the desk (everyone is off screen
// and only counts down).
#include <benchmark/benchmark.h>

#include <memory>

#include "plume/log.hpp"
#include "plume/resources.hpp"
#include "runtime/runtime.hpp"

namespace {

struct Bench : marrowby::RuntimeChaos {
    MARROWBY_OP_discover_entity { (void)entity_id; }
    MARROWBY_OP_add_floater { (void)text, (void)pos, (void)color, (void)life, (void)center; }
};

void BM_HotelPopulationFrame(benchmark::State& state) {
    plume::set_log_sink([](plume::LogStream, std::string_view) {});
    plume::set_resources_dir(MARROWBY_SOURCE_DIR);
    auto rt = std::make_shared<Bench>();
    rt->rng.set_seed(42);
    rt->screen = "game";
    rt->selected_game_mode = "unarmed";
    rt->selected_map = "grand_hotel";
    rt->selected_difficulty = "nightmare_raid";
    rt->init_unarmed_service_tasks();
    rt->init_hotel_population();
    rt->current_room = state.range(0) ? "lobby" : "backroom";
    rt->hotel_clocked_in = true;
    // A minute in: guests arrived, waypoints and timers spread out.
    for (int i = 0; i < 60 * 60; ++i) rt->update_hotel_population(1.0 / 60.0);
    // Those in the watched room walk; the rest only count down.
    const auto in_room = [&] {
        int n = 0;
        for (const plume::Variant& v : rt->hotel_population)
            n += v.is_dictionary() && v.dict().get("room").as_string() == rt->current_room;
        return n;
    };
    for (auto _ : state) rt->update_hotel_population(1.0 / 60.0);
    state.counters["people"] = double(rt->hotel_population.size());
    state.counters["in_room"] = double(in_room());
    if (!state.range(0) && in_room() != 0) state.SkipWithError("someone walks in the room meant to be empty");
    plume::set_resources_dir("");
}
BENCHMARK(BM_HotelPopulationFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
