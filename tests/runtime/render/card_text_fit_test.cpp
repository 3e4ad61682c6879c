// Every card that shows a description, on every page, as the tables fill it and with every card
// given its table's longest row: no text covers another or leaves its card, and no line of the
// description is dropped for want of room.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "plume/text_layout.hpp"
#include "screens_probe.hpp"

namespace render_test {
namespace {

using plume::Array;
using plume::Variant;
using State = marrowby::RuntimeState;

// The frame's texts joined by blanks: a wrapped text is whole when it appears in it as one.
struct Shown {
    std::string joined;
    std::set<size_t> starts;  // where each drawn text begins in `joined`

    explicit Shown(const plume::RecordingCanvas& c) {
        for (const std::string& t : c.texts()) {
            starts.insert(joined.size());
            joined += t + " ";
        }
        starts.insert(joined.size());
    }
    bool has(const std::string& text) const { return joined.find(text) != std::string::npos; }
    // Drawn as whole texts of its own (one or more lines), not as part of a longer one.
    bool has_own(const std::string& text) const {
        if (text.empty()) return false;
        for (size_t at = joined.find(text); at != std::string::npos; at = joined.find(text, at + 1))
            if (starts.count(at) && starts.count(at + text.size() + 1)) return true;
        return false;
    }
};

// Every row of `rows` replaced by its longest row, by the length of `key`.
void fill_with_longest(Array& rows, const char* key) {
    Variant longest;
    size_t most = 0;
    for (const Variant& row : rows)
        if (const size_t n = plume::utf8_length(row.dict().get(key, "").as_string()); n > most) most = n, longest = row;
    for (Variant& row : rows) {
        Dictionary copy = longest.as_dictionary().duplicate();
        copy.set("id", row.dict().get("id", ""));  // keeps each card's own state and icon
        row = copy;
    }
}

struct CardScreen {
    const char* screen;
    std::function<Array&(ScreensProbe&)> rows;
    std::function<int64_t(ScreensProbe&)> pages;
    std::function<void(ScreensProbe&, int64_t)> show_page;
};

void expect_cards_fit(ScreensBench& b, const CardScreen& s, const std::string& how) {
    ScreensProbe& r = b.probe();
    for (int64_t page = 0; page < s.pages(r); ++page) {
        s.show_page(r, page);
        const plume::RecordingCanvas& c = b.draw(s.screen);
        const std::string what = plume::fmt("%s page %d, %s", s.screen, page + 1, how.c_str());
        EXPECT_EQ(plume::describe_text_layout(plume::check_text_layout(c)), std::vector<std::string>{}) << what;
        const Shown shown(c);
        for (const Variant& row : s.rows(r)) {
            const std::string desc = row.dict().get("desc", "").as_string();
            if (!shown.has_own(row.dict().get("name", "").as_string())) continue;  // not on this page
            EXPECT_TRUE(shown.has(desc)) << what << ": " << desc;
        }
    }
}

TEST(CardText, DescriptionsStayWholeInsideTheirCardsOnEveryPage) {
    const std::vector<CardScreen> screens = {
        {"depot_items", [](ScreensProbe& r) -> Array& { return r.shop_items; },
         [](ScreensProbe& r) {
             return (int64_t(r.shop_items.size()) + State::DEPOT_ITEMS_PER_PAGE - 1) / State::DEPOT_ITEMS_PER_PAGE;
         },
         [](ScreensProbe& r, int64_t p) { r.depot_page = p; }},
        {"mode_select", [](ScreensProbe& r) -> Array& { return r.game_mode_defs; },
         [](ScreensProbe&) { return int64_t(1); }, [](ScreensProbe&, int64_t) {}},
        {"training", [](ScreensProbe& r) -> Array& { return r.training_skill_defs; },
         [](ScreensProbe&) { return int64_t(2); }, [](ScreensProbe& r, int64_t p) { r.training_page = p; }},
        {"officers", [](ScreensProbe& r) -> Array& { return r.skins; },
         [](ScreensProbe& r) {
             return (int64_t(r.skins.size()) + State::OFFICERS_PER_DEPOT_PAGE - 1) / State::OFFICERS_PER_DEPOT_PAGE;
         },
         [](ScreensProbe& r, int64_t p) { r.officer_depot_page = p; }},
        {"difficulty_select", [](ScreensProbe& r) -> Array& { return r.difficulty_defs; },
         [](ScreensProbe& r) { return r.difficulty_select_pages(); },
         [](ScreensProbe& r, int64_t p) { r.difficulty_select_page = p; }},
        {"map_select", [](ScreensProbe& r) -> Array& { return r.map_defs; },
         [](ScreensProbe& r) { return r.map_select_pages(); },
         [](ScreensProbe& r, int64_t p) { r.map_select_page = p; }},
    };
    for (const CardScreen& s : screens) {
        ScreensBench b;
        ScreensProbe& r = b.probe();
        // Every card open, so each shows its description rather than its lock.
        r.save_data.set("credits", 9999999);
        r.save_data.set("backrooms_unlocked", true);
        Array clears;
        for (const Variant& row : r.difficulty_defs) clears.push_back(row.dict().get("id", ""));
        r.save_data.set("difficulty_clears", clears);
        expect_cards_fit(b, s, "as the tables are");
        fill_with_longest(s.rows(b.probe()), "desc");
        expect_cards_fit(b, s, "every card the longest row");
    }
}

}  // namespace
}  // namespace render_test
