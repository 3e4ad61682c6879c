// Account link: pairing codes approved by a person on the website, bearer tokens, the browser's
// signed-in session, and the operator's admin calls for them.
#include "kit/kit_common.hpp"
#include "plume/crypto.hpp"
#include "service/service_router.hpp"

namespace marrowby::service {

using plume::Dictionary;

namespace {

// Counted in seconds. pair_status and decide_pairing both test `now - created_at > 600` and
// prune_accounts deletes on the same boundary, so a code made at 1000 still works at 1600 and is
// expired at 1601. Keep the three comparisons in step.
constexpr int64_t PAIR_CODE_LIFETIME_S = 600;
// Codes are read off a screen and typed: no 0/O, 1/I/L.
constexpr std::string_view CODE_ALPHABET = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";

// Accepts random bytes until eight characters are filled. The alphabet has 31 characters and 248 =
// 8 * 31, so byte 247 gives index 30, the final '9', while 248 to 255 are thrown away; an alphabet
// of another length needs another bound. Uniqueness is left to pair_start.
std::string new_pair_code() {
    std::string code;
    while (code.size() < 8) {
        const plume::Bytes raw = plume::random_bytes(16);
        // Without this throw, a generator that keeps failing would leave the loop spinning, since
        // an empty draw adds no character.
        if (raw.empty()) throw StorageError("the random generator failed");
        for (uint8_t b : raw) {
            // Rejection keeps every character equally likely.
            if (b < 248 && code.size() < 8) code.push_back(CODE_ALPHABET[b % CODE_ALPHABET.size()]);
        }
    }
    return code;
}

// Opens a pairing with no account attached yet. Two values go out: the short code, by which the
// pairing is approved, and the long secret, which pair_status demands before it tells anything
// about the code.
ServiceReply pair_start(CallInput& in) {
    const std::string game_key = corvane::safe_token(in.body.get_string("game_key"), 48);
    const std::string device_id = corvane::safe_token(in.body.get_string("device_id"), 96);
    if (game_key.empty()) return error_reply(400, "invalid_game_key");
    const int64_t now = in.context.now();
    const std::string secret = random_token(32);
    const std::string code = in.context.db->transaction([&](sqlite3* db) {
        // Check and insert stay in one transaction so that the candidate is not taken in between.
        // Spent and expired rows still count as taken until prune_accounts deletes them.
        for (;;) {
            const std::string candidate = new_pair_code();
            Statement taken(db, "SELECT 1 FROM pairings WHERE code = ?");
            taken.bind(1, candidate);
            if (taken.step()) continue;
            Statement add(db,
                          "INSERT INTO pairings (code, secret_hash, game_key, device_id, state, created_at) "
                          "VALUES (?, ?, ?, ?, 'pending', ?)");
            // Only the secret's hash is stored, so the reply below is the one place where the
            // secret itself can be read.
            add.bind(1, candidate).bind(2, hash_secret(secret)).bind(3, game_key).bind(4, device_id).bind(5, now);
            add.run();
            return candidate;
        }
    });
    Dictionary reply;
    reply.set("pair_code", code);
    reply.set("pair_secret", secret);
    reply.set("approval_url", in.context.config.website_root + "/link?code=" + code);
    reply.set("expires_in", PAIR_CODE_LIFETIME_S);
    return json_reply(reply);
}

// Answers a poll by mapping the stored state to the client's: pending stays pending, approved
// becomes linked, rejected becomes revoked and claimed becomes expired. It is a write as well as a
// read, because the poll that finds an approval also creates the access token.
ServiceReply pair_status(CallInput& in) {
    const std::string code = in.body.get_string("pair_code");
    const std::string secret = in.body.get_string("pair_secret");
    const int64_t now = in.context.now();
    return in.context.db->transaction([&](sqlite3* db) -> ServiceReply {
        Dictionary reply;
        Statement row(db, "SELECT secret_hash, state, account_id, created_at FROM pairings WHERE code = ?");
        row.bind(1, code);
        // An unknown code and a wrong secret get the one answer a spent code gets.
        if (!row.step() || !same_digest(row.column_text(0), hash_secret(secret))) {
            reply.set("state", "expired");
            return json_reply(reply);
        }
        const std::string state = row.column_text(1);
        const int64_t account_id = row.column_int(2);
        const bool timed_out = now - row.column_int(3) > PAIR_CODE_LIFETIME_S;
        // The order of these tests matters. A rejection is looked at before the age, so it reads
        // as revoked for as long as its row exists; an approval not collected within the lifetime
        // reads as expired and yields no token.
        if (state == "rejected") {
            reply.set("state", "revoked");
        } else if (state == "claimed" || timed_out) {
            reply.set("state", "expired");
        } else if (state == "pending") {
            reply.set("state", "pending");
        } else {
            // Approved: the token leaves once; the code is spent with it.
            const std::string token = random_token(32);
            // Creating the token and spending the code belong to one transaction, so a later poll
            // cannot find the row still approved and mint a second token. As only the hash is
            // kept, a lost reply cannot be repeated: the next poll answers expired and the device
            // has to pair again.
            Statement add(db, "INSERT INTO access_tokens (token_hash, account_id, created_at) VALUES (?, ?, ?)");
            add.bind(1, hash_secret(token)).bind(2, account_id).bind(3, now).run();
            Statement spend(db, "UPDATE pairings SET state = 'claimed' WHERE code = ?");
            spend.bind(1, code).run();
            reply.set("state", "linked");
            reply.set("access_token", token);
            reply.set("account", account_summary(db, account_id));
        }
        return json_reply(reply);
    });
}

// Relies on its route's Auth::ACCOUNT for the caller's account id; nothing is checked again here.
ServiceReply session_probe(CallInput& in) {
    const int64_t account = in.caller.account_id;
    Dictionary reply;
    reply.set("account", in.context.db->read([&](sqlite3* db) { return account_summary(db, account); }));
    return json_reply(reply);
}

// Shared by the approve and reject routes. The account is resolved first because decide_pairing
// writes its id into the row; on a rejection it stays 0 and the username is not used. A refusal
// leaves the transaction as a value, and an empty optional means success.
ServiceReply admin_decide(CallInput& in, bool approve) {
    const std::string code = in.body.get_string("pair_code");
    const std::string username = in.body.get_string("username");
    const std::string display_name = in.body.get_string("display_name");
    Dictionary reply;
    const std::optional<CallError> refused = in.context.db->transaction([&](sqlite3* db) -> std::optional<CallError> {
        int64_t account = 0;
        if (approve) {
            account = account_by_name(db, username, display_name, in.context.now());
            if (account == 0) return CallError{400, "invalid_username"};
        }
        if (auto e = decide_pairing(db, code, approve, account, in.context.now())) return e;
        if (approve) reply.set("account", account_summary(db, account));
        return std::nullopt;
    });
    if (refused) return error_reply(refused->status, refused->error);
    return json_reply(reply);
}

ServiceReply admin_session(CallInput& in) {
    const std::string username = in.body.get_string("username");
    Dictionary reply;
    const bool made = in.context.db->transaction([&](sqlite3* db) {
        const int64_t account = account_by_name(db, username, in.body.get_string("display_name"), in.context.now());
        if (account == 0) return false;
        // A bare name=value pair without cookie attributes. The value cannot be looked up again
        // later, because new_session stores its hash alone.
        reply.set("cookie", std::string(SESSION_COOKIE) + "=" + new_session(db, account, in.context.now()));
        reply.set("account", account_summary(db, account));
        return true;
    });
    return made ? json_reply(reply) : error_reply(400, "invalid_username");
}

// Makes an account with a password, or gives an existing one a new password.
ServiceReply admin_account(CallInput& in) {
    // A bad name comes out of put_account as a thrown CallError, which is why there is no error
    // branch here.
    const plume::Dictionary account = put_account(in.context, in.body);
    Dictionary reply;
    reply.set("account", account);
    return json_reply(reply);
}

ServiceReply admin_revoke(CallInput& in) {
    const std::string token = in.body.get_string("access_token");
    const int changed = in.context.db->transaction([&](sqlite3* db) {
        // SQLite counts a matched row as changed even if the value stays the same, so revoking a
        // token twice succeeds both times and 404 means that no row has this hash. The count is
        // read before another statement on the connection can replace it.
        Statement s(db, "UPDATE access_tokens SET revoked = 1 WHERE token_hash = ?");
        s.bind(1, hash_secret(token)).run();
        return sqlite3_changes(db);
    });
    return changed > 0 ? json_reply(Dictionary()) : error_reply(404, "unknown_token");
}

}  // namespace

// Settles a pending pairing once: a second decision gets the same 409 as a code that timed out. It
// opens no transaction of its own, so the read and the update hold together only when the caller
// wraps them, as admin_decide does.
std::optional<CallError> decide_pairing(sqlite3* db, std::string_view code, bool approve, int64_t account_id,
                                        int64_t now) {
    Statement row(db, "SELECT state, created_at FROM pairings WHERE code = ?");
    row.bind(1, code);
    if (!row.step()) return CallError{404, "unknown_pair_code"};
    if (row.column_text(0) != "pending" || now - row.column_int(1) > PAIR_CODE_LIFETIME_S) {
        return CallError{409, "pair_code_not_pending"};
    }
    Statement set(db, "UPDATE pairings SET state = ?, account_id = ? WHERE code = ?");
    set.bind(1, approve ? "approved" : "rejected");
    // A rejected pairing names no account, whatever id was passed in.
    if (approve) {
        set.bind(2, account_id);
    } else {
        set.bind_null(2);
    }
    set.bind(3, code).run();
    return std::nullopt;
}

// The name check and the password hash come before the transaction, so a refused name throws with
// nothing written. The display name counts only when the account is created; an existing account
// keeps its own and gets just the new hash.
Dictionary put_account(ServiceContext& context, const Dictionary& row) {
    const std::string username = row.get_string("username");
    const std::string display_name = row.get_string("display_name");
    if (!usable_username(username)) throw CallError{400, "invalid_username"};
    const std::string password_hash = checked_password_hash(row.get_string("password"));
    return context.db->transaction([&](sqlite3* db) {
        int64_t account = account_named(db, username);
        if (account == 0) {
            account = create_account(db, username, display_name, password_hash, context.now());
        } else {
            set_password_hash(db, account, password_hash);
        }
        return account_summary(db, account);
    });
}

// Rejected pairings go by age too, after which their poll changes from revoked to expired. Access
// tokens are not touched here: they carry no lifetime in this sweep.
void prune_accounts(sqlite3* db, int64_t now) {
    // A poll for a code gone answers as for one expired.
    Statement pairings(db, "DELETE FROM pairings WHERE created_at < ?");
    pairings.bind(1, now - PAIR_CODE_LIFETIME_S).run();
    Statement sessions(db, "DELETE FROM sessions WHERE created_at < ? OR revoked = 1");
    sessions.bind(1, now - SESSION_LIFETIME_S).run();
}

// The returned value is the only readable copy of the session. It is written through the caller's
// handle, so the new row belongs to whatever transaction the caller has open.
std::string new_session(sqlite3* db, int64_t account_id, int64_t now) {
    const std::string value = random_token(32);
    Statement add(db, "INSERT INTO sessions (session_hash, account_id, created_at) VALUES (?, ?, ?)");
    add.bind(1, hash_secret(value)).bind(2, account_id).bind(3, now).run();
    return value;
}

void register_account_family(Router& router) {
    // The two pairing routes ask for no sign-in, since a device that is still pairing has no token
    // to show; limits by client address stand in its place.
    router.add("POST", "/api/games/account/pair/start",
               RouteOptions()
                   .needing({"game_key", "device_id"})
                   .in_family("account")
                   .limited_by_address(PAIR_START_BY_ADDRESS),
               pair_start);
    router.add("POST", "/api/games/account/pair/status",
               RouteOptions()
                   .needing({"pair_code", "pair_secret"})
                   .in_family("account")
                   .limited_by_address(PAIR_STATUS_BY_ADDRESS),
               pair_status);
    router.add("POST", "/api/games/account/session", RouteOptions().with_auth(Auth::ACCOUNT).in_family("account"),
               session_probe);
    router.add("POST", "/_local/pair/approve", RouteOptions().with_auth(Auth::ADMIN).needing({"pair_code", "username"}),
               [](CallInput& in) { return admin_decide(in, true); });
    // No username is required, as admin_decide uses it only for an approval.
    router.add("POST", "/_local/pair/reject", RouteOptions().with_auth(Auth::ADMIN).needing({"pair_code"}),
               [](CallInput& in) { return admin_decide(in, false); });
    router.add("POST", "/_local/session", RouteOptions().with_auth(Auth::ADMIN).needing({"username"}), admin_session);
    router.add("POST", "/_local/account", RouteOptions().with_auth(Auth::ADMIN).needing({"username", "password"}),
               admin_account);
    router.add("POST", "/_local/token/revoke", RouteOptions().with_auth(Auth::ADMIN).needing({"access_token"}),
               admin_revoke);
}

}  // namespace marrowby::service
