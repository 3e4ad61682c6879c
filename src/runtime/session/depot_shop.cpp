// The equipment depot: a card asks for an item, a priced one waits for confirmation, and only the
// confirmation spends credits. Bolt cutters are the one consumable and can be bought again.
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

const char* const BOLT_CUTTERS = "bolt_cutters";

// Hands back the dictionary kept under the key, first putting an empty one there when the key is
// missing or holds another type. Callers change the result and never set it back, so it has to
// share its contents with the save.
Dictionary save_record(Dictionary save, const char* key) {
    Variant* have = save.find(key);
    if (have && have->is_dictionary()) return have->as_dictionary();
    Dictionary fresh;
    save.set(key, fresh);
    return fresh;
}

// A negative price in the table never pays the player.
int64_t price_of(const Dictionary& row) { return std::max<int64_t>(0, row.get("price", 0).as_int()); }

// A row without a name is announced by its id, so a notice never starts blank.
std::string notice_name(const Dictionary& row) {
    const std::string name = row.get_string("name");
    return plume::to_upper(name.empty() ? row.get_string("id") : name);
}

}  // namespace

// The row is written only when the result is true. An index of -1, the value for no pending
// purchase, is refused here like one past the end.
bool RuntimeSession::shop_row_at(int64_t index, plume::Dictionary& row) const {
    if (index < 0 || index >= int64_t(shop_items.size()) || !shop_items[size_t(index)].is_dictionary()) return false;
    row = shop_items[size_t(index)].as_dictionary();
    return true;
}

bool RuntimeSession::is_megapack_item(const std::string& item_id) const {
    return content_megapack && !content_megapack->item_definition(item_id).empty();
}

// The checks run in a fixed order: megapack items, then owned ones, then free ones, and what is
// left waits for confirmation. No branch here takes credits.
void RuntimeSession::buy_shop_item(int64_t index) {
    Dictionary row;
    if (!shop_row_at(index, row)) return;
    const std::string id = row.get_string("id");
    if (is_megapack_item(id)) {
        add_floater(plume::fmt("%s AVAILABLE // EQUIP IN LOADOUT", notice_name(row)), NOTICE_POS,
                    Color::from_hex("#d5b2ff"), 1.2, true);
        play_sfx("levelup", -10.0);
        return;
    }
    // The push below is not written back, so this must be the list inside the save and not a copy.
    Array owned = save_list(save_data, "owned_items");
    if (id != BOLT_CUTTERS && owned.has(id)) {
        add_floater(plume::fmt("%s OWNED // EQUIP IN OFFICER LOADOUT", notice_name(row)), NOTICE_POS,
                    Color::from_hex("#75ccd5"), 1.0, true);
        play_sfx("click", -16.0);
        return;
    }
    // Zero also covers a negative price, which price_of raises to 0. A free item is granted at
    // once, and the save is written only when the list changed.
    if (price_of(row) == 0) {
        if (!owned.has(id)) {
            owned.push_back(id);
            save_game();
        }
        add_floater(plume::fmt("%s AVAILABLE // EQUIP IN LOADOUT", notice_name(row)), NOTICE_POS,
                    Color::from_hex("#dce870"), 1.0, true);
        play_sfx("click", -14.0);
        return;
    }
    pending_shop_purchase_index = index;
    play_sfx("click", -14.0);
}

void RuntimeSession::cancel_shop_purchase() {
    pending_shop_purchase_index = -1;
    play_sfx("click", -16.0);
}

void RuntimeSession::confirm_shop_purchase() {
    const int64_t index = pending_shop_purchase_index;
    // Cleared before the checks, so every way out leaves nothing pending and a second confirmation
    // finds -1 and stops.
    pending_shop_purchase_index = -1;
    Dictionary row;
    if (!shop_row_at(index, row)) return;
    const std::string id = row.get_string("id");
    if (is_megapack_item(id)) return;

    const int64_t price = price_of(row);
    const int64_t credits = save_data.get("credits", 0).as_int();
    // Exactly enough is accepted: 500 credits against a price of 500 leaves 0.
    if (credits < price) {
        add_floater(plume::fmt("NOT ENOUGH CREDITS // NEED %d", price), NOTICE_POS, Color::from_hex("#ef7e6f"), 1.2,
                    true);
        play_sfx("hit", -16.0);
        return;
    }
    Array owned = save_list(save_data, "owned_items");
    // Handled before the owned test, which would otherwise refuse the second pack.
    if (id == BOLT_CUTTERS) {
        save_data.set("credits", credits - price);
        if (!owned.has(id)) owned.push_back(id);
        Dictionary consumables = save_record(save_data, "consumables");
        // Charges add up across packs: 2 left become 5, and a missing count starts from 0.
        consumables.set(id, consumables.get(id, 0).as_int() + 3);
        save_game();
        add_floater("BOLT CUTTERS // +3 CHARGES", NOTICE_POS, Color::from_hex("#dce870"), 1.2, true);
        play_sfx("levelup", -7.0);
        return;
    }
    // Tested before credits are touched, so a duplicate confirmation costs nothing.
    if (owned.has(id)) {
        add_floater(plume::fmt("%s ALREADY OWNED", notice_name(row)), NOTICE_POS, Color::from_hex("#75ccd5"), 0.9,
                    true);
        play_sfx("click", -16.0);
        return;
    }
    save_data.set("credits", credits - price);
    owned.push_back(id);
    // Runs before the save is written, so that any change it makes to the loadouts is stored
    // together with the purchase.
    ensure_all_officer_loadouts();
    save_game();
    add_floater(plume::fmt("EQUIPMENT PURCHASED // %s", notice_name(row)), NOTICE_POS, Color::from_hex("#dce870"), 1.3,
                true);
    play_sfx("levelup", -7.0);
}

}  // namespace marrowby
