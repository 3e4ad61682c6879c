// The story levels' comic pages: the intro that leads into the shift and the outro that leads to
// the summary, their captions, their painted pictures and the officer standing in some of them.
#include <algorithm>
#include <cmath>

#include "game/resource_packs.hpp"
#include "plume/canvas.hpp"
#include "plume/format.hpp"
#include "plume/log.hpp"
#include "plume/resources.hpp"
#include "runtime/story/runtime_story.hpp"

namespace marrowby {

using plume::Color;
using plume::Rect2;
using plume::Vector2;

namespace {

// Steps through and paints the comic pages on both sides of a story shift. begin_story_intro opens
// the first page, and advance_story_cutscene moves on until it passes the last one and starts the
// game. After a win, finish_level opens the outro, and advance_story_outro leads from there to the
// summary. Both draw methods share draw_page, which uses one zero-based page number to choose the
// picture, the officer and the caption. The level number decides which set of pages applies, so it
// must be settled before the intro begins and stay the same through the outro.
constexpr int64_t OUTRO_PAGES = 3;
const Rect2 ART_AREA{110, 108, 1060, 596};
// Covers the lowest 156 of the picture: both end at y 704, so anything painted below 548 sits
// behind the caption.
const Rect2 CAPTION_BOX{110, 548, 1060, 156};
// Lies inside the caption box, near its right end.
const Rect2 PRIMARY_BUTTON{920, 620, 210, 50};

// Neighbouring string literals join into one caption, and a comma ends the page; dropping one
// would merge two pages and shift those after it. The position in the list is also the number in
// the picture's file name and in OFFICER_SPOTS, so inserting a page means renumbering both.
const std::vector<std::string> LEVEL_1_INTRO{
    "Rent is due, the fridge holds one mustard packet and a rumour of cheese, and my savings add up to a bus "
    "ticket. I made a decision I never thought I would make: I am going to get a job.",
    "NOW HIRING: SECURITY OFFICER. Starting pay: slightly more than nothing. Perks: a flashlight, a hat, free parking "
    "in a lot you will personally be guarding, and unlimited access to the break room vending machine (bring coins).",
    "Applicants must supply their own boots, flashlight, radio, batteries, notebook, pens, reflective vest, first aid "
    "kit, lunch, dinner and a positive attitude. Benefits: none. Dental: also none. The hat is a loan.",
    "I read the advertisement twice. Stand around at night? Look at doors? Wave at the occasional car? Security "
    "sounds like the easiest job ever invented. How hard could it possibly be?",
    "The next day I walked into the office, signed eleven forms without reading any of them, and the manager slid a "
    "badge across the desk. Congratulations. You start tonight. Welcome to the team.",
    "Boots laced, radio clipped, badge on straight. Eastgate is waiting. Time to clock in for the first shift.",
};

const std::vector<std::string> LEVEL_2_INTRO{
    "Dispatch calls with a site nobody else will take. Three guards were scheduled there this month. Three guards "
    "found urgent reasons to be somewhere else, including one who simply moved to another country.",
    "Redidora Vavaza Dezoz & Ezedir Irazizivivoru: a family restaurant, closed for years. The pizza ovens are cold, "
    "but the mascot animatronics are still under a full-service maintenance contract. Somebody keeps paying it.",
    "Site notes, handwritten: Watch the camera alerts. Reset any electrical fault at once. Do NOT unplug the stage "
    "controller, whatever it says. The last line has been scratched out so hard the pen went through the page.",
    "The relief officer has called out sick. Corporate has reviewed the staffing plan and remains confident that one "
    "guard is plenty for a building with four mascots, two breakers and zero working lights.",
    "11:00 PM. The key turns, the door groans, something in the dark goes quiet all at once. Clock in, keep the "
    "lights on, and welcome to Corvane Nights At Vavezira.",
};

// Unlike the intros, whose length is read from the list, both outros must have exactly OUTRO_PAGES
// entries, because paging goes by that constant.
const std::vector<std::string> LEVEL_1_OUTRO{
    "Incident report filed: nine pages, two coffee stains and one very detailed drawing of a rat. Security, it turns "
    "out, is not the easiest job ever invented. The advertisement left out a few things.",
    "The radio crackles before I reach the car. Good work tonight, officer. We are short-staffed across town. Could "
    "you cover another site? It is only a little haunted. Probably.",
    "FIRST SHIFT COMPLETE. Eastgate is quiet, the store alarm is off and the lot light is on a work order that will "
    "outlive us all. Your next assignment is waiting in the level select.",
};

const std::vector<std::string> LEVEL_2_OUTRO{
    "Clock out: 6:00 AM. The building stands dark behind me, every light out, every mascot finally still. Somewhere "
    "inside, a stage speaker plays one last cheerful note and gives up.",
    "Dispatch: So, officer, how was Vavezira? What happened out there? Me: Routine property patrol. Minor electrical "
    "issues. Some of the staff were a little animated. Nothing to report.",
    "CORVANE NIGHTS AT VAVEZIRA COMPLETE. Payroll confirms you will be paid for your full shift, minus the cost of "
    "one show controller, two breakers and a mascot head. Overtime is pending review. Forever.",
};

const std::vector<std::string>& intro_pages(bool level_2) { return level_2 ? LEVEL_2_INTRO : LEVEL_1_INTRO; }
const std::vector<std::string>& outro_pages(bool level_2) { return level_2 ? LEVEL_2_OUTRO : LEVEL_1_OUTRO; }

// The caption of a page; a page past the last one keeps the last caption.
const std::string& caption_of(const std::vector<std::string>& pages, int64_t index) {
    // The list must not be empty: the upper bound would then be -1, below the lower one, which
    // std::clamp does not allow. For six pages, index 6 gives entry 5.
    return pages[size_t(std::clamp<int64_t>(index, 0, int64_t(pages.size()) - 1))];
}

// Places the officer on one page. The two flags and the zero-based page together select that page;
// centre is in screen coordinates, and face_mark asks for the drawn-on face.
struct OfficerSpot {
    bool level_2;
    bool outro;
    int64_t page;
    Vector2 centre;
    double scale;
    bool face_mark;
};

// The first entry is the fourth intro page of level 1, drawn at scale 4 with the face. Pages
// without an entry show the picture alone.
const OfficerSpot OFFICER_SPOTS[] = {
    {false, false, 3, {655, 430}, 4.0, true},  {false, false, 5, {620, 440}, 3.8, false},
    {true, false, 4, {540, 455}, 2.65, false}, {false, true, 0, {300, 435}, 2.65, false},
    {false, true, 1, {780, 440}, 2.85, false}, {false, true, 2, {640, 500}, 2.45, false},
    {true, true, 2, {650, 470}, 2.55, false},
};

}  // namespace

// Also clears the pause, the upgrade menu and the joystick, so input or an open menu from before
// does not carry over into the pages and the shift behind them.
void RuntimeStory::begin_story_intro() {
    story_cutscene_index = 0;
    screen = "story_cutscene";
    game_paused = false;
    upgrade_open = false;
    joystick_vector = Vector2();
    play_sfx("radio", -10.0);
}

void RuntimeStory::advance_story_cutscene() {
    story_cutscene_index += 1;
    play_sfx("click", -12.0);
    // Level 1 has six intro pages, so last is 5. The step from 4 to 5 plays the riff as the final
    // page appears, and the next step, to 6, starts the game.
    const int64_t last = int64_t(intro_pages(current_story_level_number() == 2).size()) - 1;
    if (story_cutscene_index == last) play_sfx("story_intro_riff", -5.0);
    // The index stays one past the end here; caption_of clamps it, so drawing the page once more
    // still finds a caption.
    if (story_cutscene_index > last) start_game();
}

void RuntimeStory::advance_story_outro() {
    story_outro_index += 1;
    play_sfx("click", -12.0);
    // The index runs 0, 1, 2, and the step to 3 opens the summary. It is set back to zero by
    // finish_level, not here.
    if (story_outro_index >= OUTRO_PAGES) screen = "summary";
}

std::string RuntimeStory::story_cutscene_body_text() {
    return caption_of(intro_pages(current_story_level_number() == 2), story_cutscene_index);
}

std::string RuntimeStory::story_outro_text() {
    return caption_of(outro_pages(current_story_level_number() == 2), story_outro_index);
}

// Looks in the cache, then in the resource packs, then among the game's own files. file_name comes
// without folder or extension: "outro_01" on level 2 has the key "story2/outro_01" and the path
// "assets/cutscenes/story2/outro_01.png". The folder is part of the key because both levels use
// the same file names. Returns null when there is no picture, and callers have to expect that.
plume::TextureRef RuntimeStory::get_cutscene_texture(const std::string& file_name) {
    const std::string folder = current_story_level_number() == 2 ? "story2" : "story1";
    const std::string key = folder + "/" + file_name;
    // A hit ends the search even when it is the blank entry of an unreadable file, which keeps the
    // load and its error message from repeating every frame.
    if (const plume::Variant* cached = cutscene_texture_cache.get(key))
        return std::dynamic_pointer_cast<plume::Texture>(cached->as_object());
    const std::string path = "assets/cutscenes/" + key + ".png";
    // A pack's picture wins over the built-in one. Whichever is found first stays cached, so a
    // pack change shows on a page already seen only after its cache entry is dropped.
    if (plume::TextureRef pack = MarrowbyResourcePacks::get_texture(path)) {
        cutscene_texture_cache.put(key, plume::Variant(pack));
        return pack;
    }
    // A page not there yet is looked for again next frame; a broken one is remembered as such.
    if (!plume::resource_exists(path)) return nullptr;
    plume::TextureRef tex = plume::Texture::load(path);
    if (!tex) plume::print_error("Marrowby story page unreadable: " + path);
    cutscene_texture_cache.put(key, tex ? plume::Variant(tex) : plume::Variant());
    return tex;
}

// Draws the player's own officer, with the skin and loadout held in the save, so the pages match
// what was chosen. With kawaii set, a face is painted over the head afterwards, which is why it
// comes after the body.
void RuntimeStory::draw_cutscene_officer(Vector2 center, double scale, bool kawaii) {
    // The scale is later cast to an integer font size, which is undefined for NaN or infinity.
    if (!draw_canvas || !std::isfinite(scale)) return;
    const std::string skin = save_data.get("selected_skin", "").as_string();
    // This skin is drawn 4% larger, so a spot of scale 4.0 becomes 4.16. The face is sized from s,
    // not scale, to grow with it.
    const double s = scale * (skin == "vell" ? 1.04 : 1.0);
    const plume::Dictionary loadout = save_data.get("loadout", plume::Dictionary()).as_dictionary();
    const plume::Dictionary items{{"item_left", item_part_for_loadout(loadout.get("left", "").as_string(), "left")},
                                  {"item_right", item_part_for_loadout(loadout.get("right", "").as_string(), "right")}};
    draw_modular_humanoid(center, skin, "front", 0.0, false, s, Color::white(), true, items);
    if (!kawaii) return;
    // The head lies 13 units above the centre: at scale 4 that is 52 pixels, so a centre at y 430
    // puts it at 378.
    const Vector2 head = center - Vector2(0, float(13.0 * s));
    const float fs = float(s);
    draw_canvas->draw_string({head.x - 30 * fs, head.y + 8 * fs}, ":3", int(16 * s), Color::from_hex("#16191b"),
                             plume::TextAlign::CENTER, 60 * fs, 60 * fs);
    for (float side : {-11.0f, 11.0f})
        draw_canvas->draw_circle(head + Vector2(side, -8), 2.5f * fs, Color::from_hex("#16191b"));
}

namespace {

// Paints from back to front: fill, picture, officer, caption box, text, header, button, overlay.
// Changing the order changes what covers what.
void draw_page(RuntimeStory& rt, bool outro) {
    if (!rt.draw_canvas) return;
    plume::Canvas& canvas = *rt.draw_canvas;
    const bool level_2 = rt.current_story_level_number() == 2;
    const int64_t page = outro ? rt.story_outro_index : rt.story_cutscene_index;
    const int64_t pages = outro ? OUTRO_PAGES : int64_t(intro_pages(level_2).size());

    // Fills the whole screen first, so the margins around the picture, or the whole area when
    // there is none, do not show the previous screen.
    canvas.draw_rect(Rect2(0, 0, 1280, 720), Color::from_hex("#0b1012"), true);
    // Numbers are zero-based and padded to two digits, so the first page is "intro_00". Without a
    // picture the page still works with its caption and button.
    if (plume::TextureRef art = rt.get_cutscene_texture(plume::fmt(outro ? "outro_%02d" : "intro_%02d", page)))
        canvas.draw_texture_rect(art, ART_AREA);
    // The loop does not stop at a match, so a page may be given more than one officer.
    for (const OfficerSpot& spot : OFFICER_SPOTS)
        if (spot.level_2 == level_2 && spot.outro == outro && spot.page == page)
            rt.draw_cutscene_officer(spot.centre, spot.scale, spot.face_mark);

    rt.draw_panel(CAPTION_BOX, Color(0.02, 0.03, 0.035, 0.86), Color::from_hex("#4f6266"), 2.0);
    // The text runs from x 132 to at most 892, which keeps it clear of the button at 920.
    rt.draw_multiline_text(outro ? rt.story_outro_text() : rt.story_cutscene_body_text(),
                           {CAPTION_BOX.position.x + 22, CAPTION_BOX.position.y + 32}, 760.0, 17,
                           Color::from_hex("#e4e8de"), 5);

    const int64_t level = rt.current_story_level_number();
    // Players see pages counted from one: the first intro page of level 2 reads "1 / 5". The
    // outro's total is written into the text and has to follow OUTRO_PAGES.
    rt.draw_header(outro ? plume::fmt("STORY // LEVEL %d COMPLETE // %d / 3", level, page + 1)
                         : plume::fmt("STORY // LEVEL %d // %d / %d", level, page + 1, pages));
    // True on the page whose next step leaves the pages, so the label agrees with the two advance
    // methods.
    const bool last = page >= pages - 1;
    rt.draw_button(PRIMARY_BUTTON, last ? (outro ? "REPORT" : "BEGIN SHIFT") : "NEXT", true);
    // Goes on last here, over the caption and button too, while the about, summary and level
    // select pages draw it right after the background.
    rt.draw_cctv_overlay();
}

}  // namespace

void RuntimeStory::draw_story_cutscene() { draw_page(*this, false); }
void RuntimeStory::draw_story_outro() { draw_page(*this, true); }

}  // namespace marrowby
