// What the service stores stays bounded and its own: games it serves only, a quota per account,
// text that is UTF-8, expired rows pruned, and a data folder nobody else reads.
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "kit/cloud_save_client.hpp"
#include "service/service_fixture.hpp"

using namespace marrowby::testing;
using plume::Dictionary;

namespace {

// Adds a direct look into the database and an upload of raw text, for checks that the HTTP replies
// alone cannot settle.
class LocalServiceStorage : public LocalServiceSuite {
protected:
    // One number from the service's database, read beside the running service.
    static int64_t count(const std::string& sql) {
        sqlite3* db = nullptr;
        // Stays -1 when the file cannot be opened or the query gives no row, which keeps a failed
        // read apart from a real count of 0.
        int64_t value = -1;
        if (sqlite3_open_v2(dir_->file("service.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* s = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
                value = sqlite3_column_int64(s, 0);
            }
            // Finalizing a null statement does nothing, so this also covers a failed prepare.
            sqlite3_finalize(s);
        }
        // Runs after a failed open as well, because sqlite3_open_v2 usually hands back a handle
        // even then.
        sqlite3_close(db);
        return value;
    }
    // Takes the body as raw bytes instead of a Dictionary, so a test can send text that is not
    // valid UTF-8 exactly as written.
    plume::HttpResponse raw_upload(const std::string& token, const std::string& body) {
        plume::HttpRequest request;
        request.method = "POST";
        request.url = "https://marrowby.test/api/games/save/upload";
        request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + token}};
        request.body = body;
        return calls_->send(request);
    }
};

TEST_F(LocalServiceStorage, OnlyServedGamesAndUtf8TextAreStored) {
    const std::string token = link_account("keeper");
    struct Case {
        std::string body;
        int status;
        std::string error, field;
    };
    // The first row is accepted and creates revision 1, so the others name 1 as their base and
    // cannot fail as conflicts. The bad text is bytes that UTF-8 does not use (ff fe), an encoded
    // surrogate (ed a0 80) and an overlong form (c0 af). The surrogate is an object key inside an
    // array, so keys and nested values must be checked too, and field still names the top-level
    // entry.
    const Case cases[] = {
        {R"({"game_key":"marrowby","known_revision":0,"save":{"name":"ok"}})", 200, "", ""},
        {R"({"game_key":"any-other-game","known_revision":1,"save":{"name":"ok"}})", 400, "invalid_game_key", ""},
        {R"({"game_key":")" + std::string(64, 'k') + R"(","known_revision":1,"save":{"a":1}})", 400, "invalid_game_key",
         ""},
        {"{\"game_key\":\"marrowby\",\"known_revision\":1,\"save\":{\"name\":\"\xff\xfe\"}}", 400, "invalid_utf8",
         "save"},
        {"{\"game_key\":\"marrowby\",\"known_revision\":1,\"save\":{\"deep\":[{\"\xed\xa0\x80\":1}]}}", 400,
         "invalid_utf8", "save"},
        {"{\"game_key\":\"marrowby\",\"known_revision\":1,\"device_id\":\"\xc0\xaf\",\"save\":{\"a\":1}}", 400,
         "invalid_utf8", "device_id"},
    };
    for (const Case& c : cases) {
        const auto r = raw_upload(token, c.body);
        EXPECT_EQ(r.status, c.status) << c.body;
        const Dictionary reply = ServiceCalls::record(r);
        EXPECT_EQ(reply.get_string("error"), c.error) << c.body;
        EXPECT_EQ(reply.get_string("field"), c.field) << c.body;
    }
    // Both counts cover the whole table, so they hold only while no earlier test of this suite has
    // stored a save.
    EXPECT_EQ(count("SELECT COUNT(*) FROM saves"), 1);
    EXPECT_EQ(count("SELECT COUNT(DISTINCT game_key) FROM saves"), 1);
}

TEST_F(LocalServiceStorage, AnAccountsCopiesStayWithinItsQuotaAndTheNewestAreKept) {
    const std::string token = link_account("hoarder");
    const std::string blob(3 << 20, 'q');
    // Two games' worth of history, 30 MiB offered: the oldest history goes, never a newest copy.
    for (const char* game : {"marrowby", corvane::CloudSaveCatalog::TEST_GAME_KEY}) {
        // known runs from 0 to 4 and creates revisions 1 to 5, so 5 is the newest copy looked for
        // below.
        for (int64_t known = 0; known < 5; ++known) {
            const auto r = calls_->post(
                "/api/games/save/upload",
                rec({{"game_key", game}, {"known_revision", known}, {"save", rec({{"n", known}, {"blob", blob}})}}),
                token);
            ASSERT_EQ(r.status, 200) << game << " " << known << " " << r.body.substr(0, 200);
        }
    }
    // The limit is 24 MiB. A row is slightly larger than its 3 MiB blob, so 8 rows would exceed it
    // and at most 7 of the 10 uploads can remain.
    EXPECT_LE(count("SELECT SUM(LENGTH(save_json)) FROM saves"), 24 << 20);
    for (const std::string game : {"marrowby", corvane::CloudSaveCatalog::TEST_GAME_KEY}) {
        EXPECT_EQ(count("SELECT MAX(revision) FROM saves WHERE game_key = '" + game + "'"), 5) << game;
    }
}

TEST_F(LocalServiceStorage, TheDataFolderIsTheUsersAloneAndTheClockShiftIsClamped) {
    struct stat st {};
    ASSERT_EQ(::stat(dir_->path().c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (const char* name : {"service.db", "admin.token"}) {
        ASSERT_EQ(::stat(dir_->file(name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
    // 9.3e18 is above the largest int64_t, about 9.22e18, so the service has to limit the number
    // before using it as an integer.
    const Dictionary shifted = ServiceCalls::record(admin("/_local/clock/shift", rec({{"seconds", 9.3e18}})));
    // 101 * 366 * 86400 is 3,193,862,400 seconds, too many for 32 bits, hence the int64_t.
    EXPECT_LE(shifted.get_int("clock_shift"), int64_t(101) * 366 * 86400);
    EXPECT_GT(shifted.get_int("now"), 0);
    // Still answering, and the clock comes back.
    const auto back = admin("/_local/clock/shift", rec({{"seconds", -shifted.get_int("clock_shift")}}));
    EXPECT_EQ(ServiceCalls::record(back).get_int("clock_shift", -1), 0);
}

TEST_F(LocalServiceStorage, ExpiredRowsArePrunedAndUnauthenticatedCallsAreLimited) {
    for (int i = 0; i < 3; ++i) {
        calls_->post("/api/games/account/pair/start",
                     rec({{"game_key", "marrowby"}, {"device_id", "d" + std::to_string(i)}}));
    }
    // At least 3 and not exactly 3, because pairings from earlier link_account calls may still be
    // there.
    ASSERT_GE(count("SELECT COUNT(*) FROM pairings"), 3);
    // Past the codes' life: the prune timer takes them within its beat.
    admin("/_local/clock/shift", rec({{"seconds", 3600}}));
    // The deadline uses this process's steady clock, which the service's shift does not move. A
    // failed read gives -1, which is not 0, so the loop simply tries again.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (count("SELECT COUNT(*) FROM pairings") != 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM pairings"), 0);
    // Undoes the hour, as the clock belongs to the shared service.
    admin("/_local/clock/shift", rec({{"seconds", -3600}}));

    // The catalog call stores a grant per pack: a burst from one address is refused.
    int refused = 0;
    std::string retry_after;
    // Stops at the first 429, so refused is 0 or 1; the limit must be reached within 130 calls
    // made without a token.
    for (int i = 0; i < 130 && refused == 0; ++i) {
        const auto r = calls_->post("/api/games/dlc/status", rec({{"game_key", "marrowby"}}));
        if (r.status == 429) {
            ++refused;
            // A missing header becomes an empty string and fails the last check.
            retry_after = plume::http_header(r.headers, "Retry-After").value_or("");
        }
    }
    EXPECT_EQ(refused, 1);
    EXPECT_FALSE(retry_after.empty());
}

}  // namespace
