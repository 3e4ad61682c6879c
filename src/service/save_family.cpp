// Cloud saves by (account, game key): the newest revision answers downloads, an upload must name
// the revision it builds on, and the last copies stay as history.
#include "plume/json.hpp"
#include "service/service_router.hpp"

namespace marrowby::service {

using plume::Dictionary;

namespace {

constexpr int64_t SAVE_HISTORY_COPIES = 10;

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

std::string game_key_of(const Dictionary& body) {
    const plume::Variant& v = body.get("game_key", plume::Variant());
    if (!v.is_string() || v.str().empty() || v.str().size() > 64) throw CallError{400, "invalid_game_key"};
    return v.str();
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
