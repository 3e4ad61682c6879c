// Clock-in: the choice between a single-player and a multiplayer shift, and the lobby code rule.
#include <algorithm>

#include "plume/os.hpp"
#include "runtime/session/runtime_session.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {

using plume::Array;
using plume::Variant;

namespace {

void shuffle_ids(std::vector<std::string>& ids, plume::RandomNumberGenerator& rng) {
    for (int64_t i = int64_t(ids.size()) - 1; i > 0; --i) std::swap(ids[size_t(i)], ids[size_t(rng.randi_range(0, i))]);
}

}  // namespace

void RuntimeSession::roll_clock_in_guard_previews() {
    std::vector<std::string> ids;
    for (const Variant& row : skins)
        if (row.is_dictionary()) ids.push_back(row.as_dictionary().get("id", "").as_string());
    shuffle_ids(ids, rng);
    mp_clockin_single_guards = Array{Variant(ids.empty() ? std::string("company") : ids.front())};
    shuffle_ids(ids, rng);
    Array multi;
    for (size_t i = 0; i < 3; ++i) multi.push_back(i < ids.size() ? ids[i] : std::string("company"));
    mp_clockin_multi_guards = multi;
}

void RuntimeSession::begin_clock_in_flow() {
    menu_ui_minimized = false;
    roll_clock_in_guard_previews();
    screen = "player_mode_select";
    play_sfx("radio", -12.0);
}

void RuntimeSession::begin_single_player_flow() {
    mp_enter_local_mode();
    if (!shift_start_options.empty())
        selected_shift_start_hour =
            shift_start_options[size_t(rng.randi_range(0, int64_t(shift_start_options.size()) - 1))].as_int();
    run_statuses = build_run_statuses();
    screen = "mode_select";
    play_sfx("radio", -12.0);
}

void RuntimeSession::begin_multiplayer_flow() {
    mp_game_active = false;
    mp_flow_context.clear();
    if (!account_bridge || !account_bridge->is_linked()) {
        // The flow resumes from the frame step once the link completes.
        mp_account_link_return_pending = true;
        mp_status = plume::has_feature("web") ? "SIGN IN TO CORVANE BEFORE MULTIPLAYER"
                                              : "LINK CORVANE ACCOUNT BEFORE MULTIPLAYER";
        screen = "account";
        play_sfx("radio", -12.0);
        return;
    }
    mp_account_link_return_pending = false;
    mp_connect_if_needed();
    mp_send(plume::Dictionary{{"type", "list_lobbies"}});
    screen = "multiplayer_entry";
    play_sfx("radio", -12.0);
}

}  // namespace marrowby
