// The expedition tables: row order, copies that callers may edit, pools and objective lines by stage.
#include <gtest/gtest.h>

#include "game/expedition_content.hpp"

namespace {

using marrowby::MarrowbyExpeditionContent;
using plume::Array;
using plume::Dictionary;
using plume::Variant;

// Collects one value per row, in row order, so a whole table column can be compared in a single
// expectation. A row without the key yields "" instead of being skipped, which keeps later values
// at their own index.
Array column(const Array& rows, const char* key) {
    Array out;
    for (const Variant& row : rows) out.append(row.as_dictionary().get(key, ""));
    return out;
}

// Serves as the expected value for both the id list and the "id" column of the definitions, so the
// two must agree in order as well as in content.
const Array MAP_ORDER{"egyptian_tomb", "sunken_ship", "lunar_outpost", "paranormal_archive", "expedition_gauntlet"};

TEST(ExpeditionContent, RowsComeInTableOrder) {
    const MarrowbyExpeditionContent c;
    EXPECT_EQ(c.map_ids(), MAP_ORDER);
    EXPECT_EQ(column(c.map_definitions(), "id"), MAP_ORDER);
    EXPECT_EQ(column(c.map_definitions(), "start_hour"),
              (Array{int64_t(20), int64_t(2), int64_t(21), int64_t(1), int64_t(23)}));
    // The gauntlet's "" stands for a row without a secret. Because column() also fills gaps with
    // "", an absent secret_id key passes here just as an empty one does.
    EXPECT_EQ(column(c.map_definitions(), "secret_id"), (Array{"egypt_hidden_tomb", "underwater_captain_vault",
                                                               "space_sealed_lab", "paranormal_evidence_locker", ""}));

    const Array db = c.database_entries();
    // Has to be an ASSERT: the lines below index up to db[20], the last of 21 rows, and would run
    // past the end of a shorter table.
    ASSERT_EQ(db.size(), 21u);
    EXPECT_EQ(db[0].as_dictionary().get("id"), Variant("mummy"));
    EXPECT_EQ(db[7].as_dictionary().get("category"), Variant("BOSSES"));
    EXPECT_EQ(db[20].as_dictionary().get("id"), Variant("incident_gauntlet_console"));
    EXPECT_EQ(db[18].as_dictionary().get("archetype"), Variant("power_relay"));
    for (const Variant& row : db) {
        EXPECT_EQ(row.as_dictionary().get("sprite"), Variant("expedition"));
        // The "" default makes a row that lacks "desc" fail in the same way as a row with an empty
        // one.
        EXPECT_FALSE(row.as_dictionary().get("desc", "").as_string().empty());
    }

    int bosses = 0, kinds = 0;
    // Six of these names end in "_boss" while seven bosses are expected, so at least one kind
    // without that ending must carry the flag. The count therefore comes from the definitions and
    // not from the spelling of the names.
    for (const char* kind : {"mummy", "scarab_swarm", "pharaoh_boss", "anubis_boss", "shark", "mermaid",
                             "giant_crab_boss", "whale_boss", "poseidon_boss", "moon_alien", "squid_alien",
                             "hostile_astronaut", "large_alien_boss", "spectral_supervisor"}) {
        ASSERT_TRUE(c.is_expedition_enemy(kind)) << kind;
        ++kinds;
        bosses += c.enemy_definition(kind).get("boss", false).as_bool() ? 1 : 0;
    }
    EXPECT_EQ(kinds, 14);
    EXPECT_EQ(bosses, 7);
    const Dictionary whale = c.enemy_definition("whale_boss");
    EXPECT_EQ(whale.get("hp"), Variant(2700.0));
    EXPECT_EQ(whale.get("xp"), Variant(int64_t(225)));
    // Checks that the key is absent, not that it is false. Callers of enemy_definition need a
    // default when they read "ranged", as the mermaid check does.
    EXPECT_FALSE(whale.has("ranged"));
    EXPECT_TRUE(c.enemy_definition("mermaid").get("ranged", false).as_bool());
    // "ghost" appears in the archive's ordinary pools further down, yet it has no expedition row
    // of its own. Being in a pool does not make a kind an expedition enemy.
    EXPECT_FALSE(c.is_expedition_enemy("ghost"));
}

// Edits a copy from five getters, then asks for the same data again through fresh calls. A getter
// that handed out shared storage would show the edited value in the second half.
TEST(ExpeditionContent, EditedCopiesLeaveTheTablesAlone) {
    const MarrowbyExpeditionContent c;
    Dictionary row = c.map_definition("sunken_ship");
    row.set("name", "CHANGED");
    Array rows = c.map_definitions();
    // Reaches through the list into a row. A copy of the outer list that still shared its rows
    // would turn the tomb's 20 into 5, and the clear() that follows tests the list itself.
    rows[0].as_dictionary().set("start_hour", int64_t(5));
    rows.clear();
    Dictionary enemy = c.enemy_definition("shark");
    enemy.set("hp", 1.0);
    Array db = c.database_entries();
    db[0].as_dictionary().set("name", "CHANGED");
    Array pool = c.ordinary_enemy_pool("sunken_ship", 0);
    pool.append("dragon");

    EXPECT_EQ(c.map_definition("sunken_ship").get("name"), Variant("ABYSSAL WRECK"));
    EXPECT_EQ(c.map_definitions()[0].as_dictionary().get("start_hour"), Variant(int64_t(20)));
    EXPECT_EQ(c.enemy_definition("shark").get("hp"), Variant(116.0));
    EXPECT_EQ(c.database_entries()[0].as_dictionary().get("name"), Variant("TOMB MUMMY"));
    EXPECT_EQ(c.ordinary_enemy_pool("sunken_ship", 0), (Array{"shark", "shark", "mermaid"}));
}

TEST(ExpeditionContent, UnknownMapsAndKindsFallBack) {
    const MarrowbyExpeditionContent c;
    for (const char* id : {"", "corvane_plaza"}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(c.is_expedition_map(id));
        EXPECT_TRUE(c.map_definition(id).empty());
        EXPECT_EQ(c.outfit_label(id), "EXPEDITION PPE");
        EXPECT_EQ(c.accent_color(id), plume::Color::from_hex("#dfe970"));
        EXPECT_EQ(c.objective_text(id, 0), "COMPLETE THE EXPEDITION");
        EXPECT_EQ(c.ordinary_enemy_pool(id, 2), Array{"trespasser"});
    }
    EXPECT_EQ(c.outfit_label("lunar_outpost"), "LUNAR RESPONSE SUIT");
    EXPECT_EQ(c.accent_color("sunken_ship"), plume::Color::from_hex("#62d5d3"));
    EXPECT_TRUE(c.enemy_definition("ghost").empty());
    // An unknown kind is shown by its own id, upper-cased and with underscores as spaces, so
    // "rift_leech" becomes "RIFT LEECH". A known kind uses its table name instead, which need not
    // resemble the id.
    EXPECT_EQ(c.boss_name("ghost"), "GHOST");
    EXPECT_EQ(c.boss_name("rift_leech"), "RIFT LEECH");
    EXPECT_EQ(c.boss_name("pharaoh_boss"), "PHARAOH TUMA-KA");
}

TEST(ExpeditionContent, PoolsFollowTheStage) {
    const MarrowbyExpeditionContent c;
    struct Case {
        const char* map;
        int64_t stage;
        Array pool;
    };
    // Rows sit on both sides of a change: the tomb differs between stages 2 and 3, the archive
    // between 1 and 2. The gauntlet has themed pools at 1 and 4, while 0 and 5 give the same
    // "trespasser" pool as an unknown map. Order and repeated names are part of the expected
    // value.
    const Case cases[] = {
        {"egyptian_tomb", 2, {"mummy", "mummy", "skeleton", "scarab_swarm"}},
        {"egyptian_tomb", 3, {"mummy", "skeleton", "scarab_swarm", "scarab_swarm"}},
        {"sunken_ship", 9, {"shark", "mermaid", "mermaid"}},
        {"lunar_outpost", 0, {"moon_alien", "moon_alien", "hostile_astronaut", "squid_alien"}},
        {"lunar_outpost", 3, {"moon_alien", "squid_alien", "hostile_astronaut", "squid_alien", "moon_alien"}},
        {"paranormal_archive", 1, {"ghost", "ghost", "demon"}},
        {"paranormal_archive", 2, {"ghost", "demon", "demon"}},
        {"expedition_gauntlet", 0, {"trespasser"}},
        {"expedition_gauntlet", 1, {"mummy", "scarab_swarm", "mummy", "skeleton"}},
        {"expedition_gauntlet", 4, {"ghost", "demon", "ghost", "demon"}},
        {"expedition_gauntlet", 5, {"trespasser"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.map) + " stage " + std::to_string(k.stage));
        EXPECT_EQ(c.ordinary_enemy_pool(k.map, k.stage), k.pool);
    }
}

// The third argument is the run's state and may be left out. A missing counter reads as 0, so the
// relay line without a state says 0 OF 3.
TEST(ExpeditionContent, ObjectiveLinesCountFromTheState) {
    const MarrowbyExpeditionContent c;
    EXPECT_EQ(c.objective_text("egyptian_tomb", 0), "BREACH THE GRAND GALLERY // CLEAR THE TOMB GUARDIANS");
    EXPECT_EQ(c.objective_text("egyptian_tomb", 7), "RETURN THE SUN DISC TO THE EXPEDITION CRATE");
    EXPECT_EQ(c.objective_text("lunar_outpost", 0, Dictionary{{"relays_restored", int64_t(2)}}),
              "RESTORE STATION POWER RELAYS // 2 OF 3 ONLINE");
    EXPECT_EQ(c.objective_text("lunar_outpost", 0), "RESTORE STATION POWER RELAYS // 0 OF 3 ONLINE");
    // Rounded up after the clamp at 0.
    EXPECT_EQ(c.objective_text("lunar_outpost", 2, Dictionary{{"defense_timer", 44.2}}),
              "DEFEND THE BEACON // 45 SECONDS REMAIN");
    EXPECT_EQ(c.objective_text("lunar_outpost", 2, Dictionary{{"defense_timer", -3.0}}),
              "DEFEND THE BEACON // 0 SECONDS REMAIN");
    EXPECT_EQ(c.objective_text("lunar_outpost", 3, Dictionary{{"nest_nodes_destroyed", int64_t(1)}}),
              "DESTROY NEST NODES (1/3) // ELIMINATE THE LARGE ALIEN");
    EXPECT_EQ(c.objective_text("paranormal_archive", 0, Dictionary{{"sealed_rifts", Array{"a", "b"}}}),
              "SEAL ARCHIVE RIFTS // 2 OF 3 CONTAINED");
    // Sealed rifts are counted by the length of a list. The text "a" is no list and counts as 0,
    // not as its length of 1.
    EXPECT_EQ(c.objective_text("paranormal_archive", 0, Dictionary{{"sealed_rifts", "a"}}),
              "SEAL ARCHIVE RIFTS // 0 OF 3 CONTAINED");
    EXPECT_EQ(c.objective_text("paranormal_archive", 3), "RETURN TO THE RESPONSE VAN // COMPLETE EXTRACTION");
    EXPECT_EQ(c.objective_text("expedition_gauntlet", 5), "ALL TRIALS CLEARED // COMPLETE FINAL EXTRACTION");
}

// On the tomb, 1 and 3 give the pharaoh and 2 gives Anubis, while a true third argument turns 1
// into Anubis as well. Elsewhere the answer is "" even with that flag set.
TEST(ExpeditionContent, PatrolBossRuleHoldsOnlyOnTheTomb) {
    const MarrowbyExpeditionContent c;
    EXPECT_EQ(c.patrol_boss_kind("egyptian_tomb", 1), "pharaoh_boss");
    EXPECT_EQ(c.patrol_boss_kind("egyptian_tomb", 2), "anubis_boss");
    EXPECT_EQ(c.patrol_boss_kind("egyptian_tomb", 3), "pharaoh_boss");
    EXPECT_EQ(c.patrol_boss_kind("egyptian_tomb", 1, true), "anubis_boss");
    EXPECT_EQ(c.patrol_boss_kind("sunken_ship", 1), "");
    EXPECT_EQ(c.patrol_boss_kind("sunken_ship", 2, true), "");
}

}  // namespace
