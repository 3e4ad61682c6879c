// The longest names of the tables (achievements, database entries, maps, officers, items) and of
// players stay inside their panels on the lobby, career and database screens.
#include <gtest/gtest.h>

#include "crew_probe.hpp"

namespace render_test {
namespace {

// Returns the text itself, counted in characters rather than bytes. The first of equally long
// texts wins, and an empty table gives an empty string.
std::string longest(const plume::Array& rows, const char* key) {
    std::string best;
    for (const plume::Variant& r : rows) {
        const std::string v = r.dict().get(key, "").as_string();
        if (plume::utf8_length(v) > plume::utf8_length(best)) best = v;
    }
    return best;
}

// The row whose `key` text is longest, by that text's width.
std::string widest_id(const plume::Array& rows, const char* key, int size) {
    std::string id;
    // Starting below zero lets a row with empty text, of width 0, still be chosen. The id stays
    // empty only when there are no rows.
    float best = -1.0f;
    // This canvas is used for measuring alone, so nothing is added to the frame under test.
    plume::RecordingCanvas measure;
    for (const plume::Variant& r : rows) {
        const float w = measure.string_size(r.dict().get(key, "").as_string(), size).x;
        if (w > best) best = w, id = r.dict().get("id", "").as_string();
    }
    return id;
}

// Comparing with an empty list makes a failure print the offending texts. As a macro it also
// reports the line of the calling test, which a helper function would hide.
#define EXPECT_FITS(canvas, what) EXPECT_EQ(overflowing_texts(canvas), std::vector<std::string>{}) << (what)

TEST(CrewScreenText, AchievementNamesAndDescriptionsFitTheirCards) {
    for (bool done : {false, true}) {
        // A new bench for each pass leaves achievement_rows empty, so achievement_defs returns the
        // real table before it is altered.
        CrewBench b;
        CrewProbe& p = b.probe();
        plume::Array rows = p.achievement_defs();
        // Every row is forced to the same state, so each card is measured both as done and as not
        // done.
        for (plume::Variant& r : rows) r.as_dictionary().set("done", done);
        p.achievement_rows = rows;
        for (int64_t page = 0; page < 5; ++page) {
            p.achievement_page = page;
            EXPECT_FITS(b.draw("achievements"), plume::fmt("page %d", page + 1));
        }
    }
}

TEST(CrewScreenText, DatabaseNamesFitTheirCellsAndTheDetailPanel) {
    CrewBench b;
    CrewProbe& p = b.probe();
    plume::Array all;
    for (const plume::Variant& row : p.database_defs) all.push_back(row.dict().get("id", ""));
    for (bool known : {false, true}) {
        // With an empty discovery list the entries are drawn as unknown, and with every id in it
        // as known; the two can show different texts in the same cell.
        p.save_data["discovered_database"] = known ? all : plume::Array();
        for (const char* tab : {"OFFICERS", "NPCS", "BOSSES", "OBJECTS"}) {
            const plume::Array entries = p.database_entries_for_category(tab);
            p.database_category = tab;
            // Steps through the entries eight to a page, including a last page that is partly
            // filled: 17 entries give pages 0, 1 and 2.
            for (int64_t page = 0; page * 8 < int64_t(entries.size()); ++page) {
                p.database_page = page;
                // The selection is cleared for each page, so an entry chosen earlier doesn't carry
                // over to the next draw.
                p.database_selected_id = "";
                EXPECT_FITS(b.draw("database"), plume::fmt("%s page %d", tab, page + 1));
            }
        }
    }
    // The widest name and the longest description in the detail panel.
    p.save_data["discovered_database"] = all;
    // The two ids are picked by width at different font sizes, 25 for names and 17 for
    // descriptions, since each text is judged at its own size. They may be the same entry.
    for (const std::string& id : {widest_id(p.database_defs, "name", 25), widest_id(p.database_defs, "desc", 17)}) {
        // The tab is set to the entry's own category, so the selected entry belongs to the list on
        // display.
        p.database_category = p.get_database_def(id).get("category", "").as_string();
        p.database_selected_id = id;
        EXPECT_FITS(b.draw("database"), id);
    }
}

// Fills one lobby with the widest values the tables offer together with long player texts, then
// draws it settled and with changes pending.
TEST(CrewScreenText, TheLobbyFitsLongNamesMapsAndGear) {
    CrewBench b;
    CrewProbe& p = b.probe();
    std::string map_id, difficulty, mode, left, right, special, officer;
    float widest = -1.0f;
    for (const plume::Variant& m : p.map_defs) {
        const float w = b.canvas.string_size(m.dict().get("name", "").as_string(), 16).x;
        if (w > widest) widest = w, map_id = m.dict().get("id", "").as_string();
    }
    // The lobby settings refer to modes and difficulties by id, so the id itself is what is picked
    // and passed on.
    difficulty = longest(p.difficulty_defs, "id");
    mode = longest(p.game_mode_defs, "id");
    officer = widest_id(p.skins, "name", 14);
    // The items whose short names are widest, per slot.
    float wl = -1, ws = -1;
    for (const plume::Variant& item : p.shop_items) {
        const std::string id = item.dict().get("id", "").as_string();
        const std::string category = item.dict().get("category", "").as_string();
        const float w = b.canvas.string_size(p.item_short_name(id), 13).x;
        // Tools and weapons compete for one result because either can be held in a hand. Specials
        // have their own slot and are measured apart.
        if ((category == "tool" || category == "weapon") && w > wl) wl = w, left = id;
        if (category == "special" && w > ws) ws = w, special = id;
    }
    // Both hands get the same item, so the two widest labels appear together.
    right = left;
    const std::string name = "THE ASSISTANT TO THE REGIONAL SECURITY MANAGER";
    plume::Array players;
    // The players differ so that several row states share a frame: p0 is the host and the only one
    // ready, p1 is the local client, and p2 is disconnected. Their names and gear are equally
    // long.
    for (int i = 0; i < 4; ++i)
        players.push_back(Dictionary{{"id", plume::fmt("p%d", i)},
                                     {"name", name},
                                     {"connected", i != 2},
                                     {"loadout_selected", true},
                                     {"ready", i == 0},
                                     {"officer", officer},
                                     {"left", left},
                                     {"right", right},
                                     {"special", special},
                                     {"ready_blocker", "reviewing the map one more time"},
                                     {"skills", plume::Array{"a", "b", "c", "d", "e"}}});
    p.mp_client_id = "p1";
    p.mp_is_host = true;
    p.mp_lobby_authoritative = true;
    p.mp_shared_configured = true;
    p.mp_status = "READY CHANGE DID NOT CONFIRM // TRY AGAIN // THE SERVER DID NOT ANSWER IN TIME";
    p.mp_lobby = Dictionary{{"code", "HX42QZ"},
                            {"host_id", "p0"},
                            {"players", players},
                            {"settings", Dictionary{{"game_mode", mode}, {"map", map_id}, {"difficulty", difficulty}}}};
    EXPECT_FITS(b.draw("multiplayer_lobby"), map_id + " " + left + " " + special + " " + officer);
    // The lobby stays as it was and only the pending flags and the wanted ready state change, so a
    // failure here points to the pending labels.
    p.profile_pending = true;
    p.ready_pending = true;
    p.mp_ready_desired = true;
    EXPECT_FITS(b.draw("multiplayer_lobby"), "pending");
}

TEST(CrewScreenText, EntryScreensFitLongStatusAndHostNames) {
    CrewBench b;
    CrewProbe& p = b.probe();
    p.mp_status = "LINK CORVANE ACCOUNT BEFORE MULTIPLAYER";
    p.mp_network_selector_enabled = true;
    p.mp_player_name = "GUARD-9999";
    // W is among the widest letters in a proportional font, so six of them make a demanding join
    // code.
    p.mp_join_code = "WWWWWW";
    // Each listed lobby has the long host name and full player counts, so all parts of its row are
    // wide at once.
    for (int i = 0; i < 4; ++i)
        p.mp_public_lobbies.push_back(Dictionary{{"code", "WWWWWW"},
                                                 {"host_name", "THE ASSISTANT TO THE REGIONAL SECURITY MANAGER"},
                                                 {"players", 4},
                                                 {"max_players", 4},
                                                 {"configured", true}});
    // One state serves all six screens; the screen name in the failure message tells which of them
    // overflowed.
    for (const char* screen :
         {"player_mode_select", "multiplayer_entry", "multiplayer_create", "multiplayer_join", "history", "stats"})
        EXPECT_FITS(b.draw(screen), screen);
}

// Every card of the clock-in selects, on every page, locked and open, in both stat modes.
TEST(CrewScreenText, SelectCardsFitEveryModeMapAndContract) {
    CrewBench b;
    CrewProbe& p = b.probe();
    // Opens the locked content before the first draw, so the mode and map cards are measured with
    // it available.
    p.save_data.set("backrooms_unlocked", true);
    EXPECT_FITS(b.draw("mode_select"), "modes");
    for (const plume::Variant& mode : p.game_mode_defs) {
        p.selected_game_mode = mode.dict().get("id", "").as_string();
        // The page count is asked for after the mode is set, and again on each turn, so a mode
        // that changes the number of map pages is still covered to its end.
        for (int64_t page = 0; page < p.map_select_pages(); ++page) {
            p.map_select_page = page;
            EXPECT_FITS(b.draw("map_select"), p.selected_game_mode + plume::fmt(" map page %d", page + 1));
        }
    }
    for (bool cleared : {false, true}) {
        // An empty list stands for a player who has cleared nothing; the second pass names every
        // difficulty as cleared.
        plume::Array clears;
        if (cleared)
            for (const plume::Variant& row : p.difficulty_defs) clears.push_back(row.dict().get("id", ""));
        p.save_data["difficulty_clears"] = clears;
        // Both modes are drawn for each clear state, giving four combinations, and every page of
        // each is checked.
        for (const char* mode : {"standard", "unarmed"}) {
            p.selected_game_mode = mode;
            for (int64_t page = 0; page < p.difficulty_select_pages(); ++page) {
                p.difficulty_select_page = page;
                EXPECT_FITS(b.draw("difficulty_select"), plume::fmt("%s contracts page %d", mode, page + 1));
            }
        }
    }
}

}  // namespace
}  // namespace render_test
