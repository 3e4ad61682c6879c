// Officer training: each officer's ranks bought for credits, at most four skills equipped, and the
// lookups every skill effect reads. Every change is saved at once.
#include "plume/format.hpp"
#include "runtime/session/runtime_session.hpp"

namespace marrowby {

using plume::Array;
using plume::Color;
using plume::Dictionary;
using plume::Variant;
using plume::Vector2;

namespace {

// Falls back to "company" when the save names no officer, or holds an empty or non-string id, so
// the callers have a usable record key.
std::string selected_officer(const Dictionary& save) {
    const Variant id = save.get("selected_skin", "");
    return id.is_string() && !id.str().empty() ? id.str() : std::string("company");
}

// The officer's stored record, normalised; the caller edits it in place.
Dictionary normalised_record(RuntimeSession& rt, const std::string& officer) {
    // Must come first: the next line reads the officer's entry without checking that it exists.
    rt.ensure_officer_training(officer);
    return rt.save_data.get("officer_training").dict().get(officer).as_dictionary();
}

// An untrained skill and a record without a skills dictionary both count as rank 0.
int64_t rank_in(const Dictionary& record, const std::string& skill_id) {
    const Variant skills = record.get("skills", Variant());
    return skills.is_dictionary() ? skills.dict().get(skill_id, 0).as_int() : 0;
}

// Gives the stored list itself, which is how training and toggling edit the save through it.
// Without a list the caller gets a new empty one that is not tied to the record.
Array equipped_in(const Dictionary& record) {
    const Variant equipped = record.get("equipped", Variant());
    return equipped.is_array() ? equipped.as_array() : Array();
}

}  // namespace

// The result is a deep copy, so changing it leaves the save alone; edits go through
// normalised_record instead. An empty id means the selected officer, and normalising runs only
// when the officer has no dictionary record yet.
Dictionary RuntimeSession::get_officer_training(const std::string& officer_id) {
    const std::string officer = officer_id.empty() ? selected_officer(save_data) : officer_id;
    const Variant all = save_data.get("officer_training", Variant());
    if (!all.is_dictionary() || !all.dict().get(officer, Variant()).is_dictionary()) ensure_officer_training(officer);
    const Variant record = save_data.get("officer_training").dict().get(officer, Variant());
    return record.is_dictionary() ? record.dict().duplicate(true) : default_officer_training();
}

int64_t RuntimeSession::get_officer_skill_rank(const std::string& skill_id, const std::string& officer_id) {
    return rank_in(get_officer_training(officer_id), skill_id);
}

Array RuntimeSession::get_equipped_skill_ids(const std::string& officer_id) {
    const Dictionary record = get_officer_training(officer_id);
    Array ids;
    for (const Variant& id : equipped_in(record)) {
        if (int64_t(ids.size()) >= MAX_EQUIPPED_SKILLS) break;
        // Skips ids that are not text, untrained or repeated, and skipped ones don't use up the
        // limit: a list of A, A, B with B at rank 0 gives just A.
        if (id.is_string() && rank_in(record, id.str()) >= 1 && !ids.has(id)) ids.push_back(id);
    }
    return ids;
}

// Read straight from the save, never normalising: this runs inside every skill effect.
int64_t RuntimeSession::get_active_skill_rank(const std::string& skill_id) {
    const Variant all = save_data.get("officer_training", Variant());
    if (!all.is_dictionary()) return 0;
    const Variant record = all.dict().get(selected_officer(save_data), Variant());
    if (!record.is_dictionary()) return 0;
    const Variant equipped = record.dict().get("equipped", Variant());
    // A trained skill that is not equipped has no effect, so it reads as 0 here while
    // get_officer_skill_rank still gives its rank.
    if (!equipped.is_array() || !equipped.arr().has(Variant(skill_id))) return 0;
    const Variant skills = record.dict().get("skills", Variant());
    if (!skills.is_dictionary()) return 0;
    return skills.dict().get(skill_id, 0).as_int();
}

int64_t RuntimeSession::get_training_cost(const std::string& skill_id, const std::string& officer_id) {
    const Dictionary row = get_training_skill_def(skill_id);
    if (row.empty()) return 0;
    // The price grows with the rank already held: with a base of 100, the first rank costs 100 and
    // the third costs 300. An unknown skill gives 0 above, so 0 does not mean a free rank.
    return row.get("base", 0).as_int() * (get_officer_skill_rank(skill_id, officer_id) + 1);
}

// Every refusal returns before the first write, so a failed purchase leaves credits, rank and
// equipped list as they were.
void RuntimeSession::train_officer_skill(const std::string& skill_id) {
    const Dictionary row = get_training_skill_def(skill_id);
    if (row.empty()) return;
    const std::string officer = selected_officer(save_data);
    Dictionary record = normalised_record(*this, officer);
    const int64_t rank = rank_in(record, skill_id);
    if (rank >= row.get("max", 0).as_int()) {
        play_sfx("click", -16.0);
        return;
    }
    // Worked out while the save still holds the old rank; after the rank is raised, the same call
    // would give the price of the next one.
    const int64_t cost = get_training_cost(skill_id, officer);
    const int64_t credits = save_data.get("credits", 0).as_int();
    if (credits < cost) {
        add_floater(plume::fmt("TRAINING REQUIRES %d CREDITS", cost), NOTICE_POS, REFUSAL_COLOR, 0.9, true);
        play_sfx("hit", -16.0);
        return;
    }
    // Credits and rank both change before save_game below, so the save it makes holds the payment
    // together with the rank.
    save_data.set("credits", credits - cost);
    record.get("skills").as_dictionary().set(skill_id, rank + 1);
    Array equipped = equipped_in(record);
    // Only the first rank equips a skill by itself, so one the player took off stays off when
    // trained further. With four already equipped the rank is still bought, and the skill waits
    // for toggle_officer_skill.
    if (rank == 0 && int64_t(equipped.size()) < MAX_EQUIPPED_SKILLS && !equipped.has(Variant(skill_id)))
        equipped.push_back(skill_id);

    run_statuses = build_run_statuses();
    save_game();
    play_sfx("levelup", -8.0);
}

void RuntimeSession::toggle_officer_skill(const std::string& skill_id) {
    const std::string officer = selected_officer(save_data);
    // Ownership is checked first, so an untrained skill can't take up one of the four places.
    if (get_officer_skill_rank(skill_id, officer) < 1) {
        play_sfx("hit", -16.0);
        return;
    }
    Dictionary record = normalised_record(*this, officer);
    Array equipped = equipped_in(record);
    // A negative index means the skill is not equipped, and then the toggle tries to add it.
    const int64_t at = equipped.find(Variant(skill_id));
    if (at >= 0) {
        equipped.remove_at(size_t(at));
    } else if (int64_t(equipped.size()) < MAX_EQUIPPED_SKILLS) {
        equipped.push_back(skill_id);
    } else {
        // A full list refuses the newcomer rather than pushing another skill out, and returns
        // without saving since nothing changed.
        add_floater("FOUR ACTIVE SKILLS MAXIMUM", NOTICE_POS, REFUSAL_COLOR, 0.9, true);
        play_sfx("hit", -16.0);
        return;
    }
    // Rebuilt after the list is edited, so the statuses are not built from the old selection.
    run_statuses = build_run_statuses();
    save_game();
    play_sfx("click", -14.0);
}

}  // namespace marrowby
