// Buying equipment and officers from the depot screens, confirmed through the dialogs, with the
// save on disk read back after each purchase.
#include "runtime/session/menu_probe.hpp"

namespace {

using marrowby::testing::Harness;
using menu_test::MenuProbe;
using menu_test::press_control;
using menu_test::save_on_disk;
using plume::Array;
using plume::Dictionary;

// Shop items and officers share this shape, so both fixtures build their catalogues with it. An
// officer row carries the "tool" category too.
Dictionary row(const char* id, const char* name, int64_t price) {
    return Dictionary{{"id", id}, {"name", name}, {"category", "tool"}, {"price", price}, {"desc", ""}};
}

// Call boot() before anything else: rt is null until then, and it points at the runtime reached
// through h, so it must not be used beyond the harness's life.
struct ShopFixture {
    Harness h{menu_test::probe_options()};
    MenuProbe* rt = nullptr;

    void boot() {
        ASSERT_TRUE(h.boot());
        rt = &h.runtime_as<MenuProbe>();
        // The catalogue is replaced after boot with four prices that each take a different course:
        // paid once, paid repeatedly, free and negative. A row's place in the array is the index
        // the purchase dialog holds as pending.
        rt->shop_items = Array{row("taser", "Taser", 100), row("bolt_cutters", "Bolt Cutters", 40),
                               row("radio", "Radio", 0), row("rebate", "Rebate Coupon", -50)};
        rt->screen = "depot_items";
        rt->depot_page = 0;
    }
    void buy(const std::string& id, bool confirm = true) {
        press_control(h, "ITEM " + id);
        // An index of 0 or more means the press opened a dialog; -1 means none is pending. Testing
        // it lets the same helper serve items that are granted or refused without one.
        if (rt->pending_shop_purchase_index >= 0) press_control(h, confirm ? "CONFIRM PURCHASE" : "CANCEL");
    }
    // The fallback of -1 keeps a save without credits apart from a balance spent down to 0.
    int64_t disk_credits() { return save_on_disk(h).get("credits", -1).as_int(); }
    Array disk_items() { return save_on_disk(h).get("owned_items", Array()).as_array(); }
};

// The steps share one runtime and build on each other: the taser bought in the second is what
// makes the third an owned item.
TEST(DepotShop, CreditsAreSpentOnlyOnConfirmation) {
    plume::LogCapture quiet;
    ShopFixture f;
    f.boot();
    MenuProbe& rt = *f.rt;

    // One credit short: refused at confirmation, nothing changes.
    rt.save_data.set("credits", 99);
    f.buy("taser");
    // A refusal closes the dialog as well, so the next press starts from the plain shop screen.
    EXPECT_EQ(rt.pending_shop_purchase_index, -1);
    EXPECT_NE(rt.floater("NOT ENOUGH CREDITS // NEED 100"), nullptr);
    EXPECT_EQ(rt.save_data.get("credits").as_int(), 99);
    EXPECT_FALSE(rt.save_data.get("owned_items").as_array().has("taser"));

    // Exactly enough: bought, leaves zero, saved.
    rt.save_data.set("credits", 100);
    f.buy("taser");
    EXPECT_NE(rt.floater("EQUIPMENT PURCHASED // TASER"), nullptr);
    EXPECT_EQ(f.disk_credits(), 0);
    EXPECT_TRUE(f.disk_items().has("taser"));

    // Owned: the card says so and never opens the dialog.
    rt.save_data.set("credits", 500);
    // Pressed directly and not through buy(), which would confirm a wrongly opened dialog and
    // could put the index back to -1 before it is checked.
    press_control(f.h, "ITEM taser");
    EXPECT_EQ(rt.pending_shop_purchase_index, -1);
    EXPECT_NE(rt.floater("TASER OWNED // EQUIP IN OFFICER LOADOUT"), nullptr);
    EXPECT_EQ(rt.save_data.get("credits").as_int(), 500);

    // Cancel spends nothing; while the dialog is open the back button is dead.
    press_control(f.h, "ITEM bolt_cutters");
    // Fatal if no dialog opened, because the click below would then exercise the ordinary back
    // button and prove nothing.
    ASSERT_GE(rt.pending_shop_purchase_index, 0);
    f.h.click(rt.back_rect().get_center());
    EXPECT_EQ(rt.screen, "depot_items");
    press_control(f.h, "CANCEL");
    EXPECT_EQ(rt.pending_shop_purchase_index, -1);
    EXPECT_EQ(rt.save_data.get("credits").as_int(), 500);

    // The keys answer the dialog too: Escape cancels, Enter confirms; other keys are swallowed.
    press_control(f.h, "ITEM bolt_cutters");
    // F3 has no check of its own; the screen check after Escape covers both keys.
    f.h.tap_key(plume::Key::F3);
    f.h.tap_key(plume::Key::Escape);
    EXPECT_EQ(rt.pending_shop_purchase_index, -1);
    EXPECT_EQ(rt.screen, "depot_items");
    press_control(f.h, "ITEM bolt_cutters");
    f.h.tap_key(plume::Key::Enter);
    // 500 - 40 = 460: the Enter purchase is the one charge, and the two cancelled dialogs cost
    // nothing.
    EXPECT_EQ(f.disk_credits(), 460);
}

TEST(DepotShop, BoltCuttersStackFreeItemsAreGrantedAndNegativePricesPayNothing) {
    plume::LogCapture quiet;
    ShopFixture f;
    f.boot();
    MenuProbe& rt = *f.rt;
    rt.save_data.set("credits", 100);

    f.buy("bolt_cutters");
    // A second purchase goes through although the first already granted the item, unlike the
    // taser, so 100 - 2 x 40 leaves 20.
    f.buy("bolt_cutters");
    EXPECT_EQ(f.disk_credits(), 20);
    // Each purchase adds three to the consumables count, so two give 6.
    EXPECT_EQ(save_on_disk(f.h).get("consumables").dict().get("bolt_cutters").as_int(), 3 * 2);

    f.buy("radio");
    EXPECT_NE(rt.floater("RADIO AVAILABLE // EQUIP IN LOADOUT"), nullptr);
    EXPECT_TRUE(f.disk_items().has("radio"));

    // Subtracting -50 as it stands would raise the balance from 20 to 70; the item is granted and
    // the 20 stays.
    f.buy("rebate");
    EXPECT_TRUE(f.disk_items().has("rebate"));
    EXPECT_EQ(f.disk_credits(), 20);

    // A card position past the last item does nothing.
    const int64_t pending_before = rt.pending_shop_purchase_index;
    // The four items fill positions 0 to 3, so position 6 has a card rectangle with no item behind
    // it.
    f.h.click(rt.shop_item_rects()[6].as_rect2().get_center());
    EXPECT_EQ(rt.pending_shop_purchase_index, pending_before);
}

struct OfficerFixture {
    Harness h{menu_test::probe_options()};
    MenuProbe* rt = nullptr;

    // The screen is left for each test to set, since a purchase ends differently on "officers" and
    // on "officer_select".
    void boot() {
        ASSERT_TRUE(h.boot());
        rt = &h.runtime_as<MenuProbe>();
        Dictionary hazmat = row("hazmat", "Hazmat", 0);
        // With an unlock condition the price of 0 does not make the officer free to take: the
        // rooms record decides.
        hazmat.set("unlock", "backrooms_100");
        rt->skins =
            Array{row("company", "Company", 0), row("rookie", "Rookie", 300), hazmat, row("intern", "Intern", -20)};
        rt->officer_depot_page = 0;
    }
    Dictionary disk() { return save_on_disk(h); }
};

TEST(OfficerPurchase, PricedOfficerConfirmsThroughTheDialog) {
    plume::LogCapture quiet;
    OfficerFixture f;
    f.boot();
    MenuProbe& rt = *f.rt;
    rt.screen = "officers";

    rt.save_data.set("credits", 299);
    press_control(f.h, "OFFICER rookie");
    // Rookie is second in the fixture's list, hence index 1.
    ASSERT_EQ(rt.pending_officer_purchase_index, 1);
    press_control(f.h, "CONFIRM");
    EXPECT_EQ(rt.pending_officer_purchase_index, -1);
    EXPECT_NE(rt.floater("NOT ENOUGH CREDITS // NEED 300"), nullptr);
    EXPECT_EQ(rt.save_data.get("credits").as_int(), 299);
    EXPECT_FALSE(rt.save_data.get("owned_skins").as_array().has("rookie"));

    rt.save_data.set("credits", 300);
    press_control(f.h, "OFFICER rookie");
    press_control(f.h, "CONFIRM");
    // Buying also selects the officer and moves on to customizing, so the screen has to be set
    // back before the next tap.
    EXPECT_EQ(rt.screen, "officer_customize");
    EXPECT_NE(rt.floater("OFFICER UNLOCKED // Rookie"), nullptr);
    const Dictionary disk = f.disk();
    EXPECT_EQ(disk.get("credits").as_int(), 0);
    EXPECT_TRUE(disk.get("owned_skins").as_array().has("rookie"));
    EXPECT_EQ(disk.get("selected_skin").as_string(), "rookie");

    // Owned now: a tap selects it and never opens the dialog.
    rt.screen = "officers";
    press_control(f.h, "OFFICER rookie");
    EXPECT_EQ(rt.pending_officer_purchase_index, -1);
    // The changed screen shows that the tap landed; an index of -1 alone would also fit a press
    // that missed.
    EXPECT_EQ(rt.screen, "officer_customize");
}

TEST(OfficerPurchase, UnlocksFreeAndNegativePricesFromEitherScreen) {
    plume::LogCapture quiet;
    OfficerFixture f;
    f.boot();
    MenuProbe& rt = *f.rt;
    rt.save_data.set("credits", 50);
    // This dictionary shares its contents with the save, so the room counts set below reach the
    // runtime without being stored back.
    Dictionary stats = rt.save_data.get("stats").as_dictionary();

    // Hazmat at 99 rooms stays locked; at 100 one tap unlocks it without a dialog.
    rt.screen = "officers";
    stats.set("backrooms_best_rooms", 99);
    press_control(f.h, "OFFICER hazmat");
    EXPECT_NE(rt.floater("REACH BACKROOMS ROOM 100"), nullptr);
    EXPECT_FALSE(rt.save_data.get("owned_skins").as_array().has("hazmat"));
    stats.set("backrooms_best_rooms", 100);
    press_control(f.h, "OFFICER hazmat");
    EXPECT_EQ(rt.pending_officer_purchase_index, -1);
    EXPECT_NE(rt.floater("OFFICER UNLOCKED // Hazmat"), nullptr);
    EXPECT_TRUE(f.disk().get("owned_skins").as_array().has("hazmat"));

    // From the pre-shift select the player stays there; a negative price adds no credits.
    rt.screen = "officer_select";
    press_control(f.h, "OFFICER intern");
    EXPECT_EQ(rt.screen, "officer_select");
    const Dictionary disk = f.disk();
    EXPECT_EQ(disk.get("selected_skin").as_string(), "intern");
    EXPECT_TRUE(disk.get("owned_skins").as_array().has("intern"));
    // Still the 50 from the start: hazmat cost 0, and intern's -20 did not make it 70.
    EXPECT_EQ(disk.get("credits").as_int(), 50);
}

}  // namespace
