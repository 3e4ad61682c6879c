// The account bridge's cloud copy of the save, its website badges and the realtime ticket: the
// calls that build on the link, each on its own channel, at most one in flight per purpose.
#include <algorithm>
#include <utility>

#include "game/game_account_bridge.hpp"
#include "kit/kit_common.hpp"
#include "plume/format.hpp"
#include "plume/json.hpp"
#include "plume/log.hpp"

namespace marrowby {

using plume::Array;
using plume::Dictionary;
using plume::Variant;

namespace {

// Seconds between handing a cloud copy to the runtime and the next upload. A receiver of
// "cloud_save_received" queues its merged save within this time; afterwards step_cloud sends
// whatever save is pending under the revision just taken in.
constexpr double CLOUD_FOLLOW_UP = 0.15;

// Trims and lower-cases, so " Local_Cloud " gives "local_cloud". Any text that is not one of the
// two cloud modes becomes "local_only", which means an unknown value leaves cloud sync off.
std::string chosen_cloud_mode(const std::string& mode) {
    const std::string m = plume::to_lower(plume::strip_edges(mode));
    return m == "local_cloud" || m == "cloudcorvane" ? m : "local_only";
}

// A keyed record of the reply, or an empty one.
Dictionary record_in(const Dictionary& reply, const char* key) {
    // A missing key and a value of another type both end as an empty record, so callers need only
    // test empty().
    const Variant& value = reply.get(key);
    return value.is_dictionary() ? value.as_dictionary() : Dictionary();
}

// A reply without "revision" keeps the fallback, and a negative number is raised to 0: with
// fallback 7, no key gives 7 and -3 gives 0. The download passes 0 as its fallback, the upload
// passes the revision already known.
int64_t revision_in(const Dictionary& reply, int64_t fallback) {
    return reply.has("revision") ? std::max<int64_t>(0, reply.get_int("revision", fallback)) : fallback;
}

}  // namespace

std::string GameAccountBridge::cloud_prefix() const { return plume::to_upper(cloud_mode_label()); }

// ---- modes ----

void GameAccountBridge::set_cloud_mode(const std::string& mode) {
    const std::string chosen = chosen_cloud_mode(mode);
    // Set even when the mode does not change: a player who picks "local_only" while already in it
    // has still made a choice, and adopt_linked_cloud_default then leaves that choice alone. This
    // is why the unchanged case below also saves.
    cloud_mode_explicit = true;
    if (chosen == cloud_mode) {
        save_state();
        return;
    }
    cloud_mode = chosen;
    // A save queued during "local_only" was kept but not marked dirty, so switching to a cloud
    // mode has to mark it here or it would wait for the next queued save.
    cloud_dirty = chosen != "local_only" && !pending_cloud_save.empty();
    if (chosen == "local_only") {
        cloud_initialized = true;
        cloud_status_text = "LOCAL ONLY // CLOUD SYNC OFF";
    } else if (is_linked()) {
        // Makes step_cloud download before it uploads, so the first upload in the new mode carries
        // a revision fresh from the service. The zero timer lets that happen on the next step.
        cloud_initialized = false;
        cloud_status_text = cloud_prefix() + " // CHECKING CLOUDCORVANE...";
        cloud_retry_timer = 0.0;
    } else {
        // step_cloud does nothing without a link, so this only records that a download must come
        // first once there is one.
        cloud_initialized = false;
        cloud_status_text = cloud_prefix() + " // LINK OR LOG IN TO ENABLE";
    }
    save_state();
}

// Turns cloud saves on for a new link unless the player has already chosen a mode. It changes only
// the mode and the dirty flag; the download-first state, status text and timer are set by
// prepare_cloud, and the state file is not written here.
void GameAccountBridge::adopt_linked_cloud_default() {
    if (cloud_mode_explicit || cloud_mode != "local_only") return;
    cloud_mode = "local_cloud";
    cloud_dirty = !pending_cloud_save.empty();
}

// Puts the cloud state back to its starting point for the current mode. In a cloud mode that means
// a download on the next step before any upload; in "local_only" there is nothing to wait for, so
// it counts as initialized.
void GameAccountBridge::prepare_cloud() {
    if (cloud_mode == "local_only") {
        cloud_initialized = true;
        cloud_status_text = "LOCAL ONLY // CLOUD SYNC OFF";
        return;
    }
    cloud_initialized = false;
    cloud_status_text = cloud_prefix() + " // CHECKING CLOUDCORVANE...";
    cloud_retry_timer = 0.0;
}

// ---- the cloud copy ----

Dictionary GameAccountBridge::queue_cloud_save(Dictionary&& save) {
    // Runs before the mode check, so the newest save is held in "local_only" too and is ready if
    // the player later turns a cloud mode on.
    Dictionary replaced = std::exchange(pending_cloud_save, std::move(save));
    if (cloud_mode == "local_only") {
        cloud_dirty = false;
        return replaced;
    }
    cloud_dirty = true;
    // A save handed over while an upload is out is newer than the one that left.
    if (cloud_put_busy) cloud_queued_during_upload_ = true;
    // Cuts short the wait after an earlier upload, so a new save leaves on the next free step.
    // Before the first download has succeeded the timer is left alone; otherwise frequent saves
    // would defeat the 12 s pause between download attempts.
    if (is_linked() && cloud_initialized) cloud_retry_timer = 0.0;
    return replaced;
}

// Picks at most one cloud call per step, and a download goes before any upload until
// cloud_initialized is set. The timer keeps running while a call is out, but the busy flags hold
// back the next call until its reply has come.
void GameAccountBridge::step_cloud(double delta) {
    if (!is_linked() || cloud_mode == "local_only") return;
    cloud_retry_timer -= delta;
    if (cloud_get_busy || cloud_put_busy || cloud_retry_timer > 0.0) return;
    if (!cloud_initialized) {
        // Set before the call, so an early return in download_cloud_save, for example with no API
        // root, is tried again after 12 s and not on every step. The upload below does the same.
        cloud_retry_timer = CLOUD_RETRY_INTERVAL;
        download_cloud_save();
    } else if (cloud_dirty && !pending_cloud_save.empty()) {
        cloud_retry_timer = CLOUD_RETRY_INTERVAL;
        upload_cloud_save();
    }
}

void GameAccountBridge::download_cloud_save() {
    if (cloud_get_busy || !is_linked() || api_base_url.empty() || cloud_mode == "local_only") return;
    // Raised before sending and lowered by on_cloud_download, or below when nothing was sent. A
    // path that left it raised would stop both downloads and uploads, since step_cloud waits on
    // it.
    cloud_get_busy = true;
    cloud_status_text = cloud_prefix() + " // CHECKING CLOUDCORVANE...";
    Dictionary body;
    body.set("game_key", game_key);
    body.set("client_version", client_version);
    body.set("device_id", device_id);
    const bool sent = send_request(AccountChannel::CLOUD_DOWNLOAD, "/games/save/download", body, true,
                                   [this](const ServiceReply& reply) { on_cloud_download(reply); });
    if (!sent) {
        cloud_get_busy = false;
        cloud_status_text = cloud_prefix() + " // CLOUD RETRY PENDING";
        cloud_retry_timer = CLOUD_RETRY_INTERVAL;
        plume::print_error("Marrowby cloud save download could not be sent; retrying in 12 s.");
    }
}

bool GameAccountBridge::cloud_copy_matches_pending(const Dictionary& cloud_copy) const {
    // The cloud copy was read from JSON, where every number is a float; the pending save may hold
    // ints. Writing and reading it back the same way makes equal saves compare equal.
    const Variant pending_as_stored = plume::json_parse_value(plume::json_write(pending_cloud_save));
    // The whole save is compared as text, so a difference in any field, a save time included,
    // counts as a different save and leads to the merge path.
    return plume::json_write_canonical(cloud_copy) == plume::json_write_canonical(pending_as_stored);
}

void GameAccountBridge::on_cloud_download(const ServiceReply& reply) {
    cloud_get_busy = false;
    // Tested before ok(), because a 401 is also a failed reply and would otherwise be retried
    // every 12 s with a link the service refuses.
    if (reply.status == 401) {
        log_cloud_failure("download", reply, "the link is no longer accepted");
        handle_unauthorised(AccountChannel::CLOUD_DOWNLOAD);
        return;
    }
    if (!reply.ok()) {
        log_cloud_failure("download", reply, "retrying in 12 s");
        cloud_status_text = cloud_prefix() + " // CLOUD RETRY PENDING";
        cloud_retry_timer = CLOUD_RETRY_INTERVAL;
        return;
    }
    cloud_revision = revision_in(reply.record, 0);
    cloud_initialized = true;
    if (!reply.record.get_bool("has_save")) {
        cloud_status_text = cloud_prefix() + " // CLOUD READY // FIRST BACKUP PENDING";
        // The service holds no save, so whatever is pending becomes the first backup. The zero
        // timer replaces the 12 s set when the download began, so it leaves on the next step.
        cloud_dirty = !pending_cloud_save.empty();
        cloud_retry_timer = 0.0;
        save_state();
        return;
    }
    const Dictionary cloud_copy = record_in(reply.record, "save");
    if (cloud_copy.empty()) {
        log_cloud_failure("download", reply, "the cloud copy is not a save; retrying in 12 s");
        cloud_status_text = cloud_prefix() + " // CLOUD COPY INVALID // RETRY PENDING";
        cloud_retry_timer = CLOUD_RETRY_INTERVAL;
        return;
    }
    // Equal saves need neither a merge nor an upload. The revision taken above is still saved, as
    // the next upload has to name it.
    if (!pending_cloud_save.empty() && cloud_copy_matches_pending(cloud_copy)) {
        cloud_dirty = false;
        cloud_status_text = plume::format("%s // DEVICES ALREADY MATCH // REV %d", {cloud_prefix(), cloud_revision});
        save_state();
        return;
    }
    // Marked dirty so that the merged result goes back to the cloud. If no save is pending yet,
    // step_cloud sends nothing until one is queued.
    cloud_dirty = true;
    cloud_status_text = plume::format(
        "%s // MERGING LOCAL + CLOUD REV %d%s",
        {cloud_prefix(), cloud_revision, reply.record.get_bool("recovery_merged") ? " // HISTORY RECOVERY" : ""});
    // The runtime may merge at once and hand the result back during the emission; the follow-up
    // timer is set after, so the merged save leaves 0.15 s later with this revision.
    emit_signal("cloud_save_received", cloud_copy.duplicate(true), cloud_revision, false);
    cloud_retry_timer = CLOUD_FOLLOW_UP;
    save_state();
}

// Builds the body from the current fields without changing them. "known_revision" is the last
// revision taken from a reply, and "client_saved_unix" is read from the save itself, so a retried
// upload still reports when the save was made, not when it was sent.
Dictionary GameAccountBridge::cloud_upload_body() const {
    Dictionary body;
    body.set("game_key", game_key);
    body.set("client_version", client_version);
    body.set("device_id", device_id);
    body.set("known_revision", cloud_revision);
    body.set("client_saved_unix", pending_cloud_save.get("last_saved_unix").as_int());
    body.set("save", pending_cloud_save);
    return body;
}

void GameAccountBridge::upload_cloud_save() {
    if (cloud_put_busy || pending_cloud_save.empty() || !is_linked() || api_base_url.empty() ||
        cloud_mode == "local_only") {
        return;
    }
    cloud_put_busy = true;
    // Cleared before sending, so the flag counts only saves queued after this body was built.
    // cloud_dirty stays true until a reply settles it, which is what makes a failed upload go
    // again.
    cloud_queued_during_upload_ = false;
    cloud_status_text = cloud_prefix() + " // BACKING UP SAVE...";
    const bool sent = send_request(AccountChannel::CLOUD_UPLOAD, "/games/save/upload", cloud_upload_body(), true,
                                   [this](const ServiceReply& reply) { on_cloud_upload(reply); });
    if (!sent) {
        cloud_put_busy = false;
        cloud_status_text = cloud_prefix() + " // CLOUD BACKUP RETRY PENDING";
        cloud_retry_timer = CLOUD_RETRY_INTERVAL;
        plume::print_error("Marrowby cloud save upload could not be sent; retrying in 12 s.");
    }
}

void GameAccountBridge::on_cloud_upload(const ServiceReply& reply) {
    cloud_put_busy = false;
    if (reply.status == 401) {
        log_cloud_failure("upload", reply, "the link is no longer accepted");
        handle_unauthorised(AccountChannel::CLOUD_UPLOAD);
        return;
    }
    // Comes before the ok() test because 409 is not a 2xx status; a reply that flags "conflict"
    // under another status takes the same path. The revision is taken over first: if 7 was sent
    // and the service answers 9, the next upload names 9.
    if (reply.status == 409 || reply.record.get_bool("conflict")) {
        cloud_revision = revision_in(reply.record, cloud_revision);
        const Dictionary cloud_copy = record_in(reply.record, "save");
        if (!cloud_copy.empty()) {
            cloud_dirty = true;
            cloud_status_text = cloud_prefix() + " // CONFLICT // MERGING LOCAL + CLOUD";
            // The receiver gets a deep copy it may change freely, and the last argument is true
            // for a conflict, false for an ordinary download. A save queued during the emission
            // sets the timer to 0, so the follow-up delay must be set after it.
            emit_signal("cloud_save_received", cloud_copy.duplicate(true), cloud_revision, true);
            cloud_retry_timer = CLOUD_FOLLOW_UP;
        } else {
            // A conflict without a usable copy leaves nothing to merge, so the next step downloads
            // the cloud save instead of repeating the upload.
            cloud_initialized = false;
            cloud_status_text = cloud_prefix() + " // CLOUD CONFLICT // REFRESHING";
            cloud_retry_timer = 0.0;
        }
        save_state();
        return;
    }
    if (!reply.ok()) {
        log_cloud_failure("upload", reply, "retrying in 12 s");
        cloud_status_text = cloud_prefix() + " // CLOUD BACKUP RETRY PENDING";
        cloud_retry_timer = CLOUD_RETRY_INTERVAL;
        return;
    }
    cloud_revision = revision_in(reply.record, cloud_revision);
    // A save handed over while this one was out still has to go.
    cloud_dirty = cloud_queued_during_upload_ && cloud_mode != "local_only";
    cloud_queued_during_upload_ = false;
    // The service reports that it merged history into the save, so its copy may differ from what
    // was sent. Clearing cloud_initialized fetches that copy before anything else is uploaded.
    if (reply.record.get_bool("recovery_merged")) {
        cloud_initialized = false;
        cloud_retry_timer = 0.0;
        cloud_status_text = cloud_prefix() + " // CLOUD HISTORY RECOVERED // REFRESHING";
    } else {
        cloud_status_text = plume::format("%s // DEVICES RECONCILED // REV %d", {cloud_prefix(), cloud_revision});
    }
    save_state();
}

// An exchange that did not complete has no HTTP status worth printing, so it gets its own wording.
// The outcome text is the caller's and tells what happens next.
void GameAccountBridge::log_cloud_failure(std::string_view call, const ServiceReply& reply,
                                          std::string_view outcome) const {
    if (!reply.connected) {
        plume::print_error(plume::format("Marrowby cloud save %s could not reach the service; %s.",
                                         {std::string(call), std::string(outcome)}));
        return;
    }
    plume::print_error(plume::format("Marrowby cloud save %s refused (HTTP %d); %s.",
                                     {std::string(call), reply.status, std::string(outcome)}));
}

// ---- website badges ----

void GameAccountBridge::queue_achievement_sync(const Array& ids, const Dictionary& evidence) {
    // Brings the ids to one form, so the same set always gives the same signature: " Gold ",
    // "gold", "" and "ace" become "ace", "gold". The sort is needed twice over, as std::unique
    // drops only neighbouring duplicates and the order is part of the signature.
    std::vector<std::string> normalised;
    normalised.reserve(ids.size());
    for (const Variant& id : ids) {
        std::string text = plume::to_lower(plume::strip_edges(id.as_string()));
        if (!text.empty()) normalised.push_back(std::move(text));
    }
    std::sort(normalised.begin(), normalised.end());
    normalised.erase(std::unique(normalised.begin(), normalised.end()), normalised.end());

    Array list;
    for (std::string& id : normalised) list.push_back(std::move(id));
    pending_achievement_ids = list;
    // A deep copy, so later changes to the caller's evidence cannot make the body differ from the
    // signature computed below.
    pending_evidence = evidence.duplicate(true);
    Dictionary signed_part;
    signed_part.set("ids", pending_achievement_ids);
    signed_part.set("evidence", pending_evidence);
    // The signature is the canonical JSON text itself, so changed evidence causes a new sync even
    // when the ids are the same. It is not empty even for an empty id list; an empty
    // pending_signature means nothing has been queued.
    pending_signature = plume::json_write_canonical(signed_part);
    if (is_linked() && pending_signature != last_synced_signature) sync_retry_timer = 0.0;
}

void GameAccountBridge::step_badge_sync(double delta) {
    // The retry timer counts down only while there is an unsynced set, a link and no sync in
    // flight. A set queued during a sync zeroes the timer, so after a successful reply it leaves
    // on the next step.
    if (!is_linked() || sync_busy || pending_signature.empty() || pending_signature == last_synced_signature) return;
    sync_retry_timer -= delta;
    if (sync_retry_timer > 0.0) return;
    sync_retry_timer = SYNC_RETRY_INTERVAL;
    send_badge_sync();
}

void GameAccountBridge::send_badge_sync() {
    if (sync_busy || !is_linked() || api_base_url.empty()) return;
    sync_busy = true;
    // What the service accepts is this set, whatever is queued while it is out.
    sync_sent_signature_ = pending_signature;
    status_text = "LINKED" + account_suffix() + " // SYNCING WEBSITE BADGES...";
    Dictionary body;
    body.set("game_key", game_key);
    body.set("client_version", client_version);
    body.set("achievement_ids", pending_achievement_ids);
    body.set("evidence", pending_evidence);
    // Captured now because the pending list may be replaced before the reply comes; it stands in
    // for "received" when the reply does not give that number.
    const int64_t sent_count = int64_t(pending_achievement_ids.size());
    const bool sent =
        send_request(AccountChannel::BADGE_SYNC, "/games/achievements/sync", body, true,
                     [this, sent_count](const ServiceReply& reply) { on_badge_sync_reply(reply, sent_count); });
    if (!sent) {
        sync_busy = false;
        status_text = "LINKED" + account_suffix() + " // SYNC RETRY PENDING";
        sync_retry_timer = SYNC_RETRY_INTERVAL;
    }
}

void GameAccountBridge::on_badge_sync_reply(const ServiceReply& reply, int64_t sent_count) {
    sync_busy = false;
    if (reply.status == 401) {
        log_refusal("badge sync", reply);
        handle_unauthorised(AccountChannel::BADGE_SYNC);
        return;
    }
    if (!reply.ok()) {
        log_refusal("badge sync", reply);
        status_text = "LINKED" + account_suffix() + " // SYNC RETRY PENDING";
        sync_retry_timer = SYNC_RETRY_INTERVAL;
        return;
    }
    // Only an accepted sync moves this forward, so a failed one stays different from the pending
    // signature and is sent again. Saving it below keeps an unchanged set from being sent again
    // after a restart.
    last_synced_signature = sync_sent_signature_;
    const int64_t received = reply.record.has("received") ? reply.record.get_int("received") : sent_count;
    const Variant& rejected = reply.record.get("rejected");
    const Variant& awarded = reply.record.get("awarded");
    const int64_t rejected_count = rejected.is_dictionary() ? int64_t(rejected.as_dictionary().size()) : 0;
    const int64_t awarded_count = awarded.is_array() ? int64_t(awarded.as_array().size()) : 0;
    // Rejected entries are taken off the received count and the result is kept at 0 or above: 5
    // sent, no "received" key and 2 rejected gives 3 verified.
    const int64_t accepted = std::max<int64_t>(0, received - rejected_count);
    status_text =
        awarded_count > 0
            ? plume::format("LINKED%s // %d BADGE(S) ADDED // %d VERIFIED", {account_suffix(), awarded_count, accepted})
            : plume::format("LINKED%s // %d ACHIEVEMENT(S) VERIFIED", {account_suffix(), accepted});
    save_state();
}

// ---- the realtime ticket ----

bool GameAccountBridge::request_realtime_ticket(const std::string& lobby_scope) {
    // The one refusal that emits no signal: the request already in flight will report its own
    // outcome, and a second signal here could be taken for it.
    if (realtime_ticket_busy) return false;
    // Stricter than is_linked(): a browser build is turned away even with a signed-in session,
    // because this call needs a bearer token.
    const bool native_link = !is_browser_build() && state == "linked" && !bearer_token.empty();
    if (!native_link || api_base_url.empty()) {
        emit_signal("realtime_ticket_received", std::string(), int64_t(0),
                    std::string("LINK CORVANE ACCOUNT BEFORE MULTIPLAYER"));
        return false;
    }
    std::string scope = plume::to_upper(plume::strip_edges(lobby_scope));
    // A blank scope or "broker" in any letter case becomes lower-case "broker"; every other scope
    // goes out trimmed and upper-cased, so " ab12 " is sent as "AB12".
    if (scope.empty() || scope == "BROKER") scope = "broker";
    realtime_ticket_busy = true;
    Dictionary body;
    body.set("game_key", game_key);
    body.set("client_version", client_version);
    body.set("lobby_scope", scope);
    body.set("protocol_version", REALTIME_PROTOCOL);
    const bool sent = send_request(AccountChannel::REALTIME_TICKET, "/games/realtime/ticket", body, true,
                                   [this](const ServiceReply& reply) { on_realtime_ticket(reply); });
    if (!sent) {
        // Lowered before the signal, so a listener that asks again from its handler is not turned
        // away as busy. on_realtime_ticket keeps the same order.
        realtime_ticket_busy = false;
        emit_signal("realtime_ticket_received", std::string(), int64_t(0),
                    plume::format("REALTIME AUTH REQUEST FAILED (%d)", {int64_t(corvane::RESULT_NOT_CONFIGURED)}));
        return false;
    }
    return true;
}

void GameAccountBridge::on_realtime_ticket(const ServiceReply& reply) {
    realtime_ticket_busy = false;
    // A refusal carries an empty ticket, expiry 0 and the reason; a success carries an empty
    // reason, so listeners can tell the two apart by that last argument.
    const auto refuse = [this](const std::string& error) {
        emit_signal("realtime_ticket_received", std::string(), int64_t(0), error);
    };
    if (reply.status == 401) {
        log_refusal("realtime ticket", reply);
        // The link is dealt with before the signal goes out, so listeners run after the 401 steps
        // and not in the middle of them.
        handle_unauthorised(AccountChannel::REALTIME_TICKET);
        return refuse("CORVANE ACCOUNT LINK EXPIRED/REVOKED");
    }
    if (!reply.ok()) {
        log_refusal("realtime ticket", reply);
        return refuse(reply.short_error("REALTIME AUTH UNAVAILABLE"));
    }
    const std::string ticket = plume::strip_edges(reply.record.get_string("ticket"));
    const int64_t expires_at = reply.record.get_int("expires_at");
    // An accepted reply still has to hold a ticket that is not blank and a positive expiry. The
    // expiry is not compared with the clock here, only passed on.
    if (ticket.empty() || expires_at <= 0) return refuse("REALTIME AUTH RESPONSE INVALID");
    emit_signal("realtime_ticket_received", ticket, expires_at, std::string());
}

}  // namespace marrowby
