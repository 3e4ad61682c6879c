// Resource packs: the catalog with a download grant per row, and the download itself, streamed
// from DIR/packs/ with resume. A grant may be told to misbehave, for download tests.
#include <sys/stat.h>

#include <cstdlib>

#include "kit/kit_common.hpp"
#include "plume/crypto.hpp"
#include "service/service_router.hpp"

namespace marrowby::service {

using plume::Array;
using plume::Dictionary;

namespace {

// A grant issued at 1000 works up to and including 4600: resource_pack accepts expires_at >= now,
// and prune_packs deletes only what is strictly older.
constexpr int64_t GRANT_LIFETIME_S = 3600;
constexpr int64_t EXTRA_BYTES = 64;
// The only modes admin_grant_mode will store. resource_pack compares against the same spellings,
// so a name changed in one place alone would silently act as "normal", which matches no branch
// there.
const std::vector<std::string> GRANT_MODES = {"normal", "extra_bytes", "ignore_range", "wrong_content_range", "stall"};

// Filled by position in read_packs, so the members must keep the order of its SELECT. A size of -1
// matches no real file, which is how a row says it has not been hashed yet.
struct PackRow {
    std::string pack_key, label, description, version_label, file_name, sha256;
    int64_t file_size = -1, file_mtime = -1;
};

// Joins without checking anything; names are checked once, in upsert_pack, before they reach the
// table.
std::string pack_path(const ServiceContext& context, const std::string& file_name) {
    return context.config.data_dir + "/packs/" + file_name;
}

// The file's size and modification time, or nullopt when it is not a regular file.
std::optional<std::pair<int64_t, int64_t>> file_stamp(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    // Nanoseconds, not seconds, so a file rewritten to the same size within one second can still
    // show a new stamp.
    return std::make_pair(int64_t(st.st_size), int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
}

// Counts 1048576 bytes to the MB, so 1572864 gives "1.5 MB".
std::string size_label(int64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / (1024.0 * 1024.0));
    return text;
}

std::vector<PackRow> read_packs(sqlite3* db) {
    std::vector<PackRow> rows;
    Statement s(db,
                "SELECT pack_key, label, description, version_label, file_name, sha256, file_size, file_mtime "
                "FROM packs ORDER BY pack_key");
    while (s.step()) {
        rows.push_back(PackRow{s.column_text(0), s.column_text(1), s.column_text(2), s.column_text(3), s.column_text(4),
                               s.column_text(5), s.column_int(6), s.column_int(7)});
    }
    return rows;
}

// Reads the rows, refreshes the hashes of changed files, then issues a new grant for each pack
// that is present. Every call adds grants and leaves earlier ones valid until they expire, so a
// download already running is not cut off by a second listing.
ServiceReply status(CallInput& in) {
    ServiceContext& context = in.context;
    std::vector<PackRow> rows = context.db->read(read_packs);
    // Hashing happens outside the storage lock, and only when the file changed.
    std::vector<bool> present(rows.size(), false);
    for (size_t i = 0; i < rows.size(); ++i) {
        PackRow& row = rows[i];
        const auto stamp = file_stamp(pack_path(context, row.file_name));
        if (!stamp) continue;
        present[i] = true;
        // A row fresh from upsert_pack has size -1 and an empty hash, so it is hashed here on the
        // first listing; later calls cost one stat per pack until the file changes.
        if (stamp->first != row.file_size || stamp->second != row.file_mtime || row.sha256.empty()) {
            row.sha256 = plume::sha256_file_hex(pack_path(context, row.file_name));
            row.file_size = stamp->first;
            row.file_mtime = stamp->second;
            // A file that is there but gives no hash is listed as unavailable. The empty hash is
            // stored too, and makes the next call try again.
            if (row.sha256.empty()) present[i] = false;
            context.db->transaction([&](sqlite3* db) {
                Statement s(db, "UPDATE packs SET sha256 = ?, file_size = ?, file_mtime = ? WHERE pack_key = ?");
                s.bind(1, row.sha256).bind(2, row.file_size).bind(3, row.file_mtime).bind(4, row.pack_key).run();
            });
        }
    }
    const int64_t now = context.now();
    Array list;
    // One transaction for all the grants instead of one per pack; they share `now`, so a whole
    // listing expires in the same second.
    context.db->transaction([&](sqlite3* db) {
        for (size_t i = 0; i < rows.size(); ++i) {
            const PackRow& row = rows[i];
            Dictionary entry;
            entry.set("pack_key", row.pack_key);
            entry.set("label", row.label);
            entry.set("description", row.description);
            entry.set("version_label", row.version_label);
            entry.set("format", "mbrp");
            entry.set("bundled", false);
            entry.set("available", bool(present[i]));
            entry.set("downloadable", bool(present[i]));
            const int64_t size = present[i] ? row.file_size : 0;
            entry.set("size_bytes", size);
            entry.set("download_max_bytes", size);
            entry.set("size_label", present[i] ? size_label(size) : std::string("UNAVAILABLE"));
            entry.set("sha256", present[i] ? row.sha256 : std::string());
            std::string url;
            if (present[i]) {
                // Only the hash is stored, so the plain grant exists nowhere but in this reply's
                // URL and cannot be listed again later. The row also names the pack, so a grant
                // for one pack does not open another.
                const std::string grant = random_token(24);
                Statement add(db, "INSERT INTO pack_grants (grant_hash, pack_key, expires_at) VALUES (?, ?, ?)");
                add.bind(1, hash_secret(grant)).bind(2, row.pack_key).bind(3, now + GRANT_LIFETIME_S).run();
                url =
                    "/api/games/dlc/resource-pack?game_key=marrowby&pack_key=" + corvane::percent_encode(row.pack_key) +
                    "&grant=" + grant;
            }
            entry.set("download_url", url);
            list.push_back(entry);
        }
    });
    Dictionary reply;
    reply.set("resource_packs", list);
    return json_reply(reply);
}

// "bytes=N-" and nothing else; nullopt for any other form.
std::optional<int64_t> range_start(const std::string& value) {
    constexpr std::string_view prefix = "bytes=";
    // The shortest accepted value is "bytes=0-", eight characters. "bytes=0-99" and "bytes=-500"
    // fail on the last character.
    if (value.rfind(prefix, 0) != 0 || value.size() < prefix.size() + 2 || value.back() != '-') return std::nullopt;
    const std::string digits = value.substr(prefix.size(), value.size() - prefix.size() - 1);
    // Eighteen digits stay below 10^18, well inside int64_t, so strtoll cannot overflow.
    if (digits.empty() || digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return std::strtoll(digits.c_str(), nullptr, 10);
}

// Looks at the grant in the query, not at the caller. The grant is not used up by a download,
// which is what lets a client come back with a Range header and resume.
ServiceReply resource_pack(CallInput& in) {
    const std::string pack_key = in.request.query_value("pack_key");
    const std::string grant = in.request.query_value("grant");
    if (in.request.query_value("game_key") != "marrowby") return error_reply(400, "invalid_game_key");
    if (grant.empty() || pack_key.empty()) return error_reply(403, "invalid_grant");
    const int64_t now = in.context.now();
    struct Found {
        std::string file_name, mode;
    };
    const std::optional<Found> found = in.context.db->read([&](sqlite3* db) -> std::optional<Found> {
        Statement s(db,
                    "SELECT p.file_name, g.mode FROM pack_grants g JOIN packs p ON p.pack_key = g.pack_key "
                    "WHERE g.grant_hash = ? AND g.pack_key = ? AND g.expires_at >= ?");
        s.bind(1, hash_secret(grant)).bind(2, pack_key).bind(3, now);
        if (!s.step()) return std::nullopt;
        return Found{s.column_text(0), s.column_text(1)};
    });
    // An unknown grant, an expired one and one for another pack all get the same answer.
    if (!found) return error_reply(403, "invalid_grant");
    const std::string path = pack_path(in.context, found->file_name);
    // The size comes from the disk now, not from the packs row, so lengths and ranges fit the file
    // about to be sent.
    const auto stamp = file_stamp(path);
    if (!stamp) return error_reply(404, "pack_unavailable");
    const int64_t size = stamp->first;

    std::optional<int64_t> start;
    if (auto header = in.request.header("Range"); header && found->mode != "ignore_range") {
        // A range in any other form leaves `start` empty and the whole file is sent, as HTTP lets
        // a server ignore Range.
        start = range_start(*header);
    }
    // For 1000 bytes, a start of 999 yields the last byte and 1000 is refused. An empty file
    // refuses even "bytes=0-".
    if (start && *start >= size) {
        ServiceReply reply = error_reply(416, "range_not_satisfiable");
        reply.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
        return reply;
    }
    ServiceReply reply;
    reply.content_type = "application/octet-stream";
    reply.headers.emplace_back("Accept-Ranges", "bytes");
    reply.headers.emplace_back("Cache-Control", "no-store");
    // Resuming at 400 of 1000 bytes gives offset 400 and length 600, announced below as "bytes
    // 400-999/1000".
    FileBody body{path, start.value_or(0), size - start.value_or(0)};
    if (start) {
        reply.status = 206;
        // The test mode alters only the total, "400-999/1001" in the same example; the bytes sent
        // stay right.
        const int64_t total = found->mode == "wrong_content_range" ? size + 1 : size;
        reply.headers.emplace_back("Content-Range", "bytes " + std::to_string(*start) + "-" + std::to_string(size - 1) +
                                                        "/" + std::to_string(total));
    }
    if (found->mode == "extra_bytes") body.extra_bytes = EXTRA_BYTES;
    body.stall = found->mode == "stall";
    reply.file = body;
    return reply;
}

}  // namespace

void prune_packs(sqlite3* db, int64_t now) {
    Statement prune(db, "DELETE FROM pack_grants WHERE expires_at < ?");
    prune.bind(1, now).run();
}

// Returns the problem instead of throwing, and writes nothing in that case. An update clears size,
// time and hash even when the file name is the same, so the next status call hashes again. Grants
// refer to the pack key, so those already issued then lead to the new file.
std::optional<CallError> upsert_pack(sqlite3* db, const Dictionary& row) {
    const std::string key = row.get_string("pack_key");
    const std::string file_name = row.get_string("file_name");
    // Only a plain name inside DIR/packs/.
    if (key.empty() || corvane::safe_token(key, 48) != key) return CallError{400, "invalid_pack_key"};
    // A name that safe_token would alter is refused, not stored in altered form.
    if (file_name.empty() || corvane::safe_token(file_name, 96) != file_name ||
        file_name.find("..") != std::string::npos || file_name.find(':') != std::string::npos) {
        return CallError{400, "invalid_file_name"};
    }
    Statement s(db,
                "INSERT INTO packs (pack_key, label, description, version_label, file_name) VALUES (?, ?, ?, ?, ?) "
                "ON CONFLICT(pack_key) DO UPDATE SET label = excluded.label, description = excluded.description, "
                "version_label = excluded.version_label, file_name = excluded.file_name, file_size = -1, "
                "file_mtime = -1, sha256 = ''");
    s.bind(1, key).bind(2, row.get_string("label")).bind(3, row.get_string("description"));
    s.bind(4, row.get_string("version_label")).bind(5, file_name).run();
    return std::nullopt;
}

namespace {

// Adds or updates the rows given; packs missing from the list stay in the catalog.
ServiceReply admin_catalog(CallInput& in) {
    const plume::Variant& packs = in.body.get("packs", plume::Variant());
    if (!packs.is_array()) return error_reply(400, "invalid_packs");
    const Array rows = packs.as_array();
    in.context.db->transaction([&](sqlite3* db) {
        for (size_t i = 0; i < rows.size(); ++i) {
            // A plain return would only end the lambda, and the call would go on to answer
            // success.
            if (auto e = upsert_pack(db, rows[i].as_dictionary())) throw *e;
        }
    });
    return json_reply(Dictionary());
}

ServiceReply admin_grant_mode(CallInput& in) {
    const std::string grant = in.body.get_string("grant");
    const std::string mode = in.body.get_string("mode");
    if (std::find(GRANT_MODES.begin(), GRANT_MODES.end(), mode) == GRANT_MODES.end()) {
        return error_reply(400, "invalid_mode");
    }
    const int changed = in.context.db->transaction([&](sqlite3* db) {
        Statement s(db, "UPDATE pack_grants SET mode = ? WHERE grant_hash = ?");
        s.bind(1, mode).bind(2, hash_secret(grant)).run();
        // SQLite counts matched rows even when the mode was already the same, so 0 means that no
        // such grant exists.
        return sqlite3_changes(db);
    });
    return changed > 0 ? json_reply(Dictionary()) : error_reply(404, "unknown_grant");
}

}  // namespace

void register_pack_family(Router& router) {
    router.add("POST", "/api/games/dlc/status",
               RouteOptions().with_auth(Auth::OPTIONAL).needing({"game_key"}).limited_by_address(CATALOG_BY_ADDRESS),
               status);
    router.add("GET", "/api/games/dlc/resource-pack", RouteOptions(), resource_pack);
    router.add("POST", "/_local/catalog", RouteOptions().with_auth(Auth::ADMIN).needing({"packs"}), admin_catalog);
    router.add("POST", "/_local/grant/mode", RouteOptions().with_auth(Auth::ADMIN).needing({"grant", "mode"}),
               admin_grant_mode);
}

}  // namespace marrowby::service
