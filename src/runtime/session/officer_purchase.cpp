// Officer cards: select an officer the player may use, explain a lock, unlock a free one at once,
// or open the purchase dialog for a priced one. The depot list and the pre-shift select differ only
// in where a tap leads.
#include <algorithm>

#include "game/content_megapack.hpp"
#include "plume/format.hpp"
#include "runtime/session/runtime_session.hpp"
#include "runtime/session/save_values.hpp"

namespace marrowby {

using plume::Array;
using plume::Color;
using plume::Dictionary;
using plume::Variant;
using plume::Vector2;

using save_values::save_list;

namespace {

// Value of an officer row's unlock field for the room 100 lock. The refusal text and the
// availability test both compare against it, and each spells out the 100 on its own, so all three
// change together.
const char* const BACKROOMS_UNLOCK = "backrooms_100";

// A stats entry that is absent or not a dictionary counts as 0 rooms, so the lock stays shut.
int64_t backrooms_best_rooms(const Dictionary& save) {
    const Variant stats = save.get("stats", Dictionary());
    return stats.is_dictionary() ? stats.as_dictionary().get("backrooms_best_rooms", 0).as_int() : 0;
}

}  // namespace

// On false the row is left as the caller passed it, so a caller that ignores the result goes on
// with its own empty dictionary.
bool RuntimeSession::officer_row_at(int64_t index, plume::Dictionary& row) const {
    if (index < 0 || index >= int64_t(skins.size()) || !skins[size_t(index)].is_dictionary()) return false;
    row = skins[size_t(index)].as_dictionary();
    return true;
}

bool RuntimeSession::is_megapack_officer(const std::string& officer_id) const {
    return content_megapack && !content_megapack->officer_definition(officer_id).empty();
}

// The company officer counts as owned without any save entry. An owned_skins value that is not an
// array means nothing else is owned. Megapack officers are not considered here, so callers ask
// about them separately.
bool RuntimeSession::officer_owned(const std::string& officer_id) const {
    if (officer_id == "company") return true;
    const Variant owned = save_data.get("owned_skins", Array());
    return owned.is_array() && owned.as_array().has(officer_id);
}

std::string RuntimeSession::skin_unlock_text(plume::Dictionary officer) {
    return officer.get_string("unlock") == BACKROOMS_UNLOCK ? "REACH BACKROOMS ROOM 100" : "";
}

// True means the officer may be bought or used, not that it is owned. A blank unlock field is no
// lock, and an unlock value this code does not know stays locked. With the room lock, a best of 99
// refuses and 100 passes, while an officer already owned passes at any count.
bool RuntimeSession::skin_unlock_available(plume::Dictionary officer) {
    const std::string id = officer.get_string("id");
    if (is_megapack_officer(id)) return true;
    const std::string unlock = officer.get_string("unlock");
    if (unlock.empty()) return true;
    if (unlock == BACKROOMS_UNLOCK) return officer_owned(id) || backrooms_best_rooms(save_data) >= 100;
    return false;
}

void RuntimeSession::refuse_locked_officer(const plume::Dictionary& officer) {
    add_floater(skin_unlock_text(officer), NOTICE_POS, Color::from_hex("#ef7e6f"), 1.0, true);
    play_sfx("hit", -16.0);
}

void RuntimeSession::open_officer_purchase(int64_t index, const std::string& return_screen) {
    // Both fields are set before the price is looked at, because confirm_officer_purchase takes no
    // arguments and reads them. An index left at 0 or above is also what makes
    // handle_pointer_release treat the dialog as open.
    pending_officer_purchase_index = index;
    pending_officer_purchase_return_screen = return_screen;
    Dictionary row;
    // If the lookup fails, row stays empty and its price reads 0, so control goes to the confirm
    // step, which clears the pending index and stops at the same failed lookup.
    officer_row_at(index, row);
    // A free officer has nothing to confirm: the purchase goes through at once.
    if (row.get("price", 0).as_int() <= 0) {
        confirm_officer_purchase();
        return;
    }
    play_sfx("click", -14.0);
}

void RuntimeSession::buy_or_select_skin(int64_t index) {
    Dictionary row;
    if (!officer_row_at(index, row)) return;
    const std::string id = row.get_string("id");
    if (is_megapack_officer(id) || officer_owned(id)) {
        select_officer(id);
        play_sfx("click");
        screen = "officer_customize";
        return;
    }
    if (!skin_unlock_available(row)) {
        refuse_locked_officer(row);
        return;
    }
    // Naming the depot list as the return screen makes a completed purchase lead on to
    // officer_customize.
    open_officer_purchase(index, "officers");
}

void RuntimeSession::tap_officer_select_card(int64_t index) {
    Dictionary row;
    if (!officer_row_at(index, row)) return;
    const std::string id = row.get_string("id");
    // Unlike the depot list, this asks officer_is_available, and a successful tap leaves the
    // player on the same screen.
    if (officer_is_available(id)) {
        select_officer(id);
        play_sfx("click");
        return;
    }
    if (!skin_unlock_available(row)) {
        refuse_locked_officer(row);
        return;
    }
    open_officer_purchase(index, "officer_select");
}

void RuntimeSession::cancel_officer_purchase() {
    pending_officer_purchase_index = -1;
    pending_officer_purchase_return_screen = "officers";
    play_sfx("click", -16.0);
}

void RuntimeSession::confirm_officer_purchase() {
    // Index and destination are copied out before the fields are reset. Resetting ahead of every
    // check means each return below leaves the dialog closed, including the refusals.
    const int64_t index = pending_officer_purchase_index;
    const std::string next =
        pending_officer_purchase_return_screen == "officer_select" ? "officer_select" : "officer_customize";
    pending_officer_purchase_index = -1;
    pending_officer_purchase_return_screen = "officers";

    Dictionary row;
    if (!officer_row_at(index, row)) return;
    const std::string id = row.get_string("id");
    // An officer already owned is only selected, so confirming again cannot charge twice or add a
    // second owned_skins entry.
    if (officer_owned(id)) {
        select_officer(id);
        screen = next;
        return;
    }
    // The lock is tested here as well as in the card handlers, so no road into this method can
    // charge for a locked officer.
    if (!skin_unlock_available(row)) {
        refuse_locked_officer(row);
        return;
    }
    // A price below zero would otherwise pay the player for the officer.
    const int64_t price = std::max<int64_t>(0, row.get("price", 0).as_int());
    const int64_t credits = save_data.get("credits", 0).as_int();
    // Having exactly the price is enough: 500 credits against a price of 500 leaves 0. A refusal
    // changes neither credits nor ownership.
    if (credits < price) {
        add_floater(plume::fmt("NOT ENOUGH CREDITS // NEED %d", price), NOTICE_POS, Color::from_hex("#ef7e6f"), 1.2,
                    true);
        play_sfx("hit", -16.0);
        return;
    }
    // Credits, ownership and the officer's records are all in place before select_officer and
    // save_game run, so the save written holds the payment and the officer together.
    save_data.set("credits", credits - price);
    save_list(save_data, "owned_skins").push_back(id);
    ensure_officer_loadout(id);
    ensure_officer_progression(id);
    ensure_officer_training(id);
    select_officer(id);
    screen = next;
    save_game();
    const std::string name = row.get_string("name");
    add_floater(plume::fmt("OFFICER UNLOCKED // %s", name.empty() ? "OFFICER" : name), NOTICE_POS,
                Color::from_hex("#dce870"), 1.4, true);
    play_sfx("levelup", -7.0);
}

}  // namespace marrowby
