/*
 * Checks the runtime's table of operations against fixed figures, and then what an operation does
 * when its default body runs. The table's rows come from an included file; the first tests count
 * them by result type, parameters and layer and compare chosen signatures word for word. The later
 * tests call the default bodies by qualified name and read the captured log. A missing operation
 * is reported once per process, so the two tests that count reports must name different
 * operations: one already called elsewhere would leave no line to count.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "runtime/runtime.hpp"
#include "plume/log.hpp"

namespace {

// One row of the table. The rows are filled by position from the included file, so the order and
// types of these fields have to match its columns.
struct OpRow {
    const char* name;
    const char* layer;
    const char* result;
    int params;
    // How many of the parameters declare their type outright; the rest take it from their default
    // value.
    int typed;
    // The tests only ask whether this is above zero, to count operations that have defaults at
    // all.
    int defaults;
    // Internal rows stay in the table but are left out of the published figures.
    bool internal;
    bool called_below;
    const char* signature;
};

const OpRow kOps[] = {
#include "runtime/contract/runtime_contract_table.inc"
};

// Points into the constant table instead of copying rows, so the pointers stay valid for the whole
// run and keep the table's order.
std::vector<const OpRow*> declared() {
    std::vector<const OpRow*> out;
    for (const OpRow& op : kOps)
        if (!op.internal) out.push_back(&op);
    return out;
}

}  // namespace

TEST(ContractTable, FiguresOfTheDeclaredOperations) {
    const auto ops = declared();
    // With the 90 internal rows the table has 808 + 90 = 898. Adding a declared operation changes
    // this total and also its result, parameter and layer figures below, so they have to be
    // updated together.
    EXPECT_EQ(ops.size(), 808u);
    EXPECT_EQ(std::size(kOps) - ops.size(), 90u);

    std::map<std::string, int> by_result;
    std::map<int, int> by_param_count;
    int params = 0, typed = 0, with_defaults = 0;
    for (const OpRow* op : ops) {
        ++by_result[op->result];
        ++by_param_count[op->params];
        params += op->params;
        typed += op->typed;
        with_defaults += op->defaults > 0 ? 1 : 0;
    }
    const std::map<std::string, int> want_results = {
        {"void", 421}, {"Dictionary", 74}, {"bool", 69},   {"String", 54},  {"Array", 42},
        {"float", 40}, {"int", 38},        {"Rect2", 25},  {"Vector2", 20}, {"Array[String]", 10},
        {"Color", 5},  {"Array[int]", 3},  {"Texture", 3}, {"Variant", 2},  {"Array[Dictionary]", 2}};
    // Comparing the whole map also catches a result type that is not listed; the listed counts add
    // up to 808.
    EXPECT_EQ(by_result, want_results);
    EXPECT_EQ(with_defaults, 71);
    // Nine parameters take their type from their default value.
    EXPECT_EQ(params - typed, 9);
    // The published summary counts 721 parameters and 72/43 operations of two/three parameters; one
    // operation's own definition takes a third parameter, and the definition holds.
    EXPECT_EQ(params, 722);
    EXPECT_EQ(by_param_count[0], 401);
    EXPECT_EQ(by_param_count[1], 251);
    // Two and three are checked as one sum because an operation that gains a third parameter only
    // moves from one group to the other, and the sum stays 115.
    EXPECT_EQ(by_param_count[2] + by_param_count[3], 72 + 43);
    EXPECT_EQ(by_param_count[4], 30);
    EXPECT_EQ(by_param_count[5], 3);
    EXPECT_EQ(by_param_count[6], 4);
    // The groups add up to 401 + 251 + 115 + 30 + 3 + 4 + 4 = 808, which leaves no operation with
    // seven parameters.
    EXPECT_EQ(by_param_count[8] + by_param_count[9] + by_param_count[10] + by_param_count[11], 4);

    std::map<std::string, int> by_layer;
    for (const OpRow* op : ops) ++by_layer[op->layer];
    const std::map<std::string, int> want_layers = {
        {"content", 23},    {"networking", 37}, {"gameplay", 31},      {"enemies", 18}, {"combat", 117},
        {"navigation", 31}, {"accordium", 117}, {"service_hotel", 69}, {"session", 83}, {"layout", 65},
        {"render", 94},     {"story", 40},      {"expedition", 58},    {"chaos", 25}};
    EXPECT_EQ(by_layer, want_layers);

    int called_below = 0;
    // Goes over the full table, internal rows included, unlike the counts above.
    for (const OpRow& op : kOps) called_below += op.called_below ? 1 : 0;
    EXPECT_EQ(called_below, 5);
}

// Signatures as each operation's own description gives them: names, order, types, defaults, result.
TEST(ContractTable, SignaturesMatchTheirDefinitions) {
    struct Want {
        const char* name;
        const char* layer;
        const char* result;
        const char* signature;
    };
    // The signature is compared as text, so spacing and the way a default is written count too. A
    // parameter written with := is one that takes its type from its default, such as the two at
    // the end of add_floater.
    const Want cases[] = {
        {"hurt_player", "combat", "bool",
         "amount: float, source: String = \"HIT\", allow_dodge: bool = true, contributes_to_hit_chain: bool = true"},
        {"add_floater", "session", "void", "text: String, pos: Vector2, color: Color, life := 0.8, center := false"},
        {"play_sfx", "networking", "void", "name: String, volume_db := -8.0"},
        {"get_officer_skill_rank", "session", "int", "skill_id: String, officer_id: String = \"\""},
        {"expedition_room_enemy_count", "expedition", "int",
         "room_id: String = @current_room, include_bosses: bool = true"},
        {"make_service_task", "accordium", "Dictionary",
         "id: String, room_id: String, pos: Vector2, label: String, action: String, icon: String, reward: int, "
         "source: String = \"scheduled\", duration: float = 2.0"},
        {"accordium_wrap_message", "accordium", "Array[String]", "message: String, max_chars: int = 62"},
        {"get_item_icon", "render", "Texture", "item_id: String"},
        {"mp_encode_variant", "networking", "Variant", "value: Variant"},
        {"pause_rect", "layout", "Rect2", ""},
        {"prestige_cost_for_level", "session", "int", "level: int"},
        {"random_npc_color", "service_hotel", "Color", "palette: Array[Color]"},
        {"mp_apply_local_life_state", "networking", "void", "next_state: String, reason: String = \"\""},
    };
    for (const Want& want : cases) {
        const OpRow* row = nullptr;
        for (const OpRow& op : kOps)
            if (std::string(op.name) == want.name) row = &op;
        // Has to be an ASSERT: a name that is not in the table leaves the pointer null, and the
        // next lines read through it.
        ASSERT_NE(row, nullptr) << want.name;
        EXPECT_STREQ(row->layer, want.layer) << want.name;
        EXPECT_STREQ(row->result, want.result) << want.name;
        EXPECT_STREQ(row->signature, want.signature) << want.name;
    }
}

namespace {

// The chain as the runtime stacks it, with one operation faked the way a test fakes another layer.
class FloaterProbe : public marrowby::RuntimeChaos {
public:
    // Both fields start at values the test does not expect, -1 and true against 0.8 and false, so
    // a call that never reaches the probe fails. The parameters have the same names and hide the
    // fields, hence the this-> in the body.
    double life = -1;
    bool center = true;
    MARROWBY_OP_add_floater {
        (void)text;
        (void)pos;
        (void)color;
        this->life = life;
        this->center = center;
    }
};

}  // namespace

// The default bodies, called past any layer's definition: what a call of an operation that no
// layer defines yet gives and logs.
TEST(Contract, MissingOperationsReportAndGiveNeutralValues) {
    marrowby::Runtime runtime;
    marrowby::RuntimeContract& rt = runtime;
    // The capture has to exist before the first call, since the report is written only once and
    // would be lost to a later one.
    plume::LogCapture log;

    // The qualified name switches virtual dispatch off and runs the contract's own body, even
    // where a layer overrides the operation. A plain rt.hurt_player would reach that override.
    EXPECT_FALSE(rt.RuntimeContract::hurt_player(5.0));
    EXPECT_EQ(rt.RuntimeContract::get_cutscene_texture("page_1.png"), nullptr);
    EXPECT_TRUE(rt.RuntimeContract::mp_decode_variant(plume::Dictionary{{"a", 1}}).is_null());
    EXPECT_EQ(rt.RuntimeContract::pause_rect(), plume::Rect2());
    // An empty rectangle sits at the origin, so the origin is the point that could most easily be
    // taken as inside it.
    EXPECT_FALSE(rt.RuntimeContract::pause_rect().has_point(plume::Vector2()));  // no press lands on it
    EXPECT_EQ(log.count_err("Marrowby runtime override missing: hurt_player"), 1u);

    // Once per process: an operation called every frame must not fill the log.
    for (int i = 0; i < 1000; ++i) rt.RuntimeContract::hurt_player(1.0);
    // The count is still 1 after 1001 calls.
    EXPECT_EQ(log.count_err("Marrowby runtime override missing: hurt_player"), 1u);

    // A list or record result is a new container each call.
    plume::Array first = rt.RuntimeContract::available_item_ids();
    first.push_back("filled by the caller");
    EXPECT_TRUE(rt.RuntimeContract::available_item_ids().empty());
}

// One missing operation of each result type, each checked against its neutral value and its one line.
TEST(Contract, EachResultTypeHasItsNeutralValue) {
    marrowby::Runtime runtime;
    marrowby::RuntimeContract& rt = runtime;
    plume::LogCapture log;

    struct Case {
        // Used both as the trace label and to build the expected log line, so it must be the exact
        // name of the operation the lambda calls.
        const char* name;
        std::function<bool()> neutral;
    };
    const Case cases[] = {
        {"room_is_interior",
         [&] { return rt.RuntimeContract::room_is_interior("corvane_plaza", "parking_lot") == false; }},
        {"lighting_quality_level", [&] { return rt.RuntimeContract::lighting_quality_level("ultra") == 0; }},
        {"expedition_enemy_projectile_interval",
         [&] { return rt.RuntimeContract::expedition_enemy_projectile_interval("mermaid") == 0.0; }},
        {"direction_from_vector",
         [&] { return rt.RuntimeContract::direction_from_vector(plume::Vector2(1, 0)).empty(); }},
        {"get_property_manager_shared_health",
         [&] { return rt.RuntimeContract::get_property_manager_shared_health().empty(); }},
        {"current_story_objectives", [&] { return rt.RuntimeContract::current_story_objectives().empty(); }},
        {"story_level_1_objectives", [&] { return rt.RuntimeContract::story_level_1_objectives().empty(); }},
        {"accordium_wrap_message", [&] { return rt.RuntimeContract::accordium_wrap_message("A LONG NOTICE").empty(); }},
        {"expedition_accent",
         [&] { return rt.RuntimeContract::expedition_accent() == plume::Color(0.0f, 0.0f, 0.0f, 1.0f); }},
        {"expedition_vector_from_array",
         [&] {
             // The fallback passed in is (7, 7) and the expected result is still (0, 0): the
             // neutral value owes nothing to the arguments.
             return rt.RuntimeContract::expedition_vector_from_array(plume::Array{3, 4}, plume::Vector2(7, 7)) ==
                    plume::Vector2();
         }},
        {"expedition_action_rect", [&] { return rt.RuntimeContract::expedition_action_rect() == plume::Rect2(); }},
        {"get_item_icon", [&] { return rt.RuntimeContract::get_item_icon("baton") == nullptr; }},
        {"mp_encode_variant", [&] { return rt.RuntimeContract::mp_encode_variant(plume::Vector2(1, 2)).is_null(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lambda makes the call here, not when the table is built, so this line must come
        // before the count of its report.
        EXPECT_TRUE(c.neutral());
        EXPECT_EQ(log.count_err(std::string("Marrowby runtime override missing: ") + c.name), 1u);
    }

    // A record result is a new record on each call, as a list result is.
    plume::Dictionary first = rt.RuntimeContract::get_property_manager_shared_health();
    // If the default body handed out one shared record, this write would show up in the next call.
    first["hp"] = 10;
    EXPECT_TRUE(rt.RuntimeContract::get_property_manager_shared_health().empty());
}

TEST(Contract, TrailingArgumentsGetTheDeclaredDefaults) {
    FloaterProbe probe;
    marrowby::RuntimeContract& rt = probe;
    // C++ takes default arguments from the static type, so calling through the contract's
    // reference tests the contract's 0.8 and false, while the body that runs is the probe's.
    rt.add_floater("HIT", plume::Vector2(10, 10), plume::Color::white());
    EXPECT_DOUBLE_EQ(probe.life, 0.8);
    EXPECT_FALSE(probe.center);
}
