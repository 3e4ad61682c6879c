// Cloud saves by (account, game key): the newest revision answers downloads, an upload must name
// the revision it builds on, and the last copies stay as history.
#include "kit/cloud_save_client.hpp"
#include "plume/json.hpp"
#include "service/service_router.hpp"

namespace marrowby::service {

using plume::Dictionary;

namespace {

constexpr int64_t SAVE_HISTORY_COPIES = 10;
// Every copy an account keeps, history included, across its games.
constexpr int64_t ACCOUNT_SAVE_QUOTA_BYTES = 24 << 20;

struct StoredSave {
    int64_t revision = 0;
    std::string json;
};

StoredSave latest_save(sqlite3* db, int64_t account, const std::string& game_key) {
    Statement s(db,
                "SELECT revision, save_json FROM saves WHERE account_id = ? AND game_key = ? "
                "ORDER BY revision DESC LIMIT 1");
    s.bind(1, account).bind(2, game_key);
    StoredSave save;
    if (s.step()) {
        save.revision = s.column_int(0);
        save.json = s.column_text(1);
    }
    return save;
}

plume::Variant parsed_save(const StoredSave& save) {
    return save.json.empty() ? plume::Variant(Dictionary()) : plume::json_parse_value(save.json);
}

// Only the games this service keeps saves for: this one and those of the kit's cloud save.
std::string game_key_of(const Dictionary& body) {
    const std::string key = body.get_string("game_key");
    if (key != "marrowby" && !corvane::CloudSaveCatalog::row(key)) throw CallError{400, "invalid_game_key"};
    return key;
}

int64_t stored_bytes(sqlite3* db, int64_t account) {
    Statement s(db, "SELECT COALESCE(SUM(LENGTH(save_json)), 0) FROM saves WHERE account_id = ?");
    s.bind(1, account);
    s.step();
    return s.column_int(0);
}

// Makes room for `incoming` bytes by dropping the account's oldest history copies (never the
// newest copy of a game); false when even that is not enough.
bool fits_quota(sqlite3* db, int64_t account, int64_t incoming) {
    int64_t used = stored_bytes(db, account);
    while (used + incoming > ACCOUNT_SAVE_QUOTA_BYTES) {
        Statement oldest(db,
                         "SELECT s.game_key, s.revision, LENGTH(s.save_json) FROM saves s WHERE s.account_id = ? AND "
                         "s.revision < (SELECT MAX(revision) FROM saves n WHERE n.account_id = s.account_id AND "
                         "n.game_key = s.game_key) ORDER BY s.stored_at, s.revision LIMIT 1");
        oldest.bind(1, account);
        if (!oldest.step()) return false;
        Statement drop(db, "DELETE FROM saves WHERE account_id = ? AND game_key = ? AND revision = ?");
        drop.bind(1, account).bind(2, oldest.column_text(0)).bind(3, oldest.column_int(1)).run();
        used -= oldest.column_int(2);
    }
    return true;
}

ServiceReply download(CallInput& in) {
    const std::string game_key = game_key_of(in.body);
    const StoredSave save =
        in.context.db->read([&](sqlite3* db) { return latest_save(db, in.caller.account_id, game_key); });
    Dictionary reply;
    reply.set("revision", save.revision);
    reply.set("has_save", save.revision > 0);
    reply.set("save", parsed_save(save));
    reply.set("recovery_merged", false);
    return json_reply(reply);
}

ServiceReply upload(CallInput& in) {
    const std::string game_key = game_key_of(in.body);
    const plume::Variant& save = in.body.get("save", plume::Variant());
    if (!save.is_dictionary() || save.as_dictionary().size() == 0) return error_reply(400, "invalid_save");
    const plume::Variant& known_value = in.body.get("known_revision", plume::Variant());
    if (!known_value.is_number()) return error_reply(400, "invalid_known_revision");
    const int64_t known = known_value.as_int();
    const std::string save_json = plume::json_write(save);
    const std::string device_id = in.body.get("device_id", "").as_string().substr(0, 96);
    const int64_t client_saved = in.body.get("client_saved_unix", 0).as_int();
    const int64_t now = in.context.now();
    const int64_t account = in.caller.account_id;

    return in.context.db->transaction([&](sqlite3* db) -> ServiceReply {
        const StoredSave current = latest_save(db, account, game_key);
        Dictionary reply;
        if (known < current.revision) {
            // Another device saved since this one last looked: it gets the cloud copy to merge.
            reply.set("ok", false);
            reply.set("error", "revision_conflict");
            reply.set("conflict", true);
            reply.set("revision", current.revision);
            reply.set("save", parsed_save(current));
            return json_reply(reply, 409);
        }
        // Room for the new copy comes from the account's oldest history first.
        if (!fits_quota(db, account, int64_t(save_json.size()))) return error_reply(413, "save_quota_exceeded");
        const int64_t revision = current.revision + 1;
        Statement add(db,
                      "INSERT INTO saves (account_id, game_key, revision, save_json, device_id, client_saved_unix, "
                      "stored_at) VALUES (?, ?, ?, ?, ?, ?, ?)");
        add.bind(1, account).bind(2, game_key).bind(3, revision).bind(4, save_json).bind(5, device_id);
        add.bind(6, client_saved).bind(7, now).run();
        Statement trim(db, "DELETE FROM saves WHERE account_id = ? AND game_key = ? AND revision <= ?");
        trim.bind(1, account).bind(2, game_key).bind(3, revision - SAVE_HISTORY_COPIES).run();
        reply.set("conflict", false);
        reply.set("revision", revision);
        reply.set("recovery_merged", false);
        return json_reply(reply);
    });
}

}  // namespace

void register_save_family(Router& router) {
    router.add("POST", "/api/games/save/download", RouteOptions().with_auth(Auth::ACCOUNT).needing({"game_key"}),
               download);
    router.add("POST", "/api/games/save/upload",
               RouteOptions()
                   .with_auth(Auth::ACCOUNT)
                   .capped(SAVE_UPLOAD_BODY_CAP)
                   .needing({"game_key", "known_revision", "save"}),
               upload);
}

}  // namespace marrowby::service
