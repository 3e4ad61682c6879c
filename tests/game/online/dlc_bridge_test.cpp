// The content-status bridge and its pack downloads against the real local service (its catalog,
// its grants and their misbehaving download modes); a small fake serves only the replies the
// service never gives.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "game/game_dlc_bridge.hpp"
#include "game/resource_pack_loader.hpp"
#include "game/resource_packs.hpp"
#include "online_fixture.hpp"
#include "plume/crypto.hpp"
#include "plume/files.hpp"
#include "plume/format.hpp"
#include "plume/json.hpp"
#include "plume/os.hpp"
#include "service/service_fixture.hpp"
#include "support/https_test_server.hpp"
#include "support/loopback_page.hpp"

namespace marrowby {
namespace {

using plume::Dictionary;
using testing::step_until;

// Large enough that a 1000-byte partial leaves 299000 bytes to fetch. The size rule, the resume
// table and the progress checks all use this same number.
constexpr size_t PACK_SIZE = 300000;
// Shares its origin with API, and the page test relies on that: there the request goes to this
// origin whatever API base the bridge was given.
const std::string WEBSITE = "https://marrowby.test";
const std::string API = "https://marrowby.test/api";

// Byte i is (i * 131 + 7) mod 256, so the file starts 7, 138, 13 and repeats only every 256 bytes.
// A body joined at the wrong offset therefore shows: position 1000 must hold 191, while a restart
// from byte 0 would put 7 there. All 256 byte values occur, zero included, so the helpers that
// write and read it must keep raw bytes.
std::string pack_bytes() {
    std::string s(PACK_SIZE, '\0');
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>((i * 131 + 7) & 0xff);
    return s;
}

// Stands in for a signed-in account. It is shared with the bridge, so a test can set the token
// after joining and the next refresh sends it; an empty token means no Authorization header.
struct Account {
    std::string token;
    std::string access_token() const { return token; }
};

// One recorded installer call. The fields are not in the installer's argument order: format comes
// before size here, and the aggregate built in the installer lambda has to follow this order.
struct Install {
    std::string key, version, path, sha256, format;
    int64_t size = 0;
};

// Puts a bridge on its own scene tree with short timeouts, a recording installer and a signal
// counter. The lambdas capture this, so an instance must stay at one address: build it in place or
// hold it by pointer, and never move or copy it.
class BridgeOnTree {
public:
    explicit BridgeOnTree(const plume::HttpSettings& http, const std::string& user_dir,
                          std::shared_ptr<Account> account = std::make_shared<Account>())
        : account_(std::move(account)) {
        bridge = std::make_shared<MarrowbyDlcBridge>();
        bridge->configure(API, WEBSITE, "0.18.2", account_);
        bridge->http_settings = http;
        bridge->user_data_dir = user_dir;
        // Short enough for the stalled-body case to reach its idle timeout quickly. A test that
        // needs a stall to last raises this before it starts the download.
        bridge->download_timeouts.idle_ms = 1500;
        bridge->download_timeouts.response_ms = 3000;
        // Takes the place of the real loader. The answer is read at each call, so a test can
        // accept one download and refuse the next on the same bridge.
        bridge->installer = [this](const std::string& key, const std::string& version, const std::string& path,
                                   const std::string& sha256, int64_t size, const std::string& format) {
            installs.push_back({key, version, path, sha256, format, size});
            return install_answer;
        };
        bridge->connect("status_updated",
                        plume::Callable(nullptr, "count_status", [this](const plume::Array&) { ++status_signals; }));
    }
    // Joins the tree; its first refresh follows one deferred call later.
    void join() { tree.root()->add_child(bridge); }
    // Only for the first refresh. Before the deferred call has run the bridge is not busy either,
    // so the signal count is what shows that a reply was handled. Later refreshes must compare
    // against a count taken beforehand.
    bool refreshed() {
        return step_until(tree, [&] { return !bridge->status_busy && status_signals > 0; });
    }
    // Steps the tree until the download ends either way. If the wait runs out, the unfinished
    // entry is returned and the caller's check on the state fails. It also works for a second
    // download of the same pack, because starting one replaces the old end state at once.
    Dictionary finished(const std::string& key) {
        step_until(tree, [&] {
            const std::string state = bridge->download_info(key).get_string("state");
            return state == "complete" || state == "error";
        });
        return bridge->download_info(key);
    }

    std::shared_ptr<Account> account_;
    std::shared_ptr<MarrowbyDlcBridge> bridge;
    // Stays empty when a download fails before the install step, or ends without a usable hash.
    std::vector<Install> installs;
    bool install_answer = true;
    int status_signals = 0;
    // Last, so it ends first: its end stops the workers while the rest still stands.
    plume::SceneTree tree;
};

// Each test gets a catalog with one pack, "high", and an empty user directory, while the service
// and the pack file on its disk are shared by the suite.
class DlcServiceSuite : public testing::LocalServiceSuite {
protected:
    // The pack file is written once, under the name that the catalog of each test points to.
    static void SetUpTestSuite() {
        LocalServiceSuite::SetUpTestSuite();
        ASSERT_TRUE(plume::make_dirs(dir_->path() + "/packs"));
        ASSERT_TRUE(plume::write_text_file(dir_->path() + "/packs/high-1.mbrp", pack_bytes()));
    }
    // Posts the catalog again before each test and replaces the user directory, so no partial or
    // installed file carries over from one test to the next.
    void SetUp() override {
        LocalServiceSuite::SetUp();
        ASSERT_EQ(admin("/_local/catalog", rec({{"packs", plume::Array({rec({{"pack_key", "high"},
                                                                             {"label", "High detail"},
                                                                             {"description", "Sharper art"},
                                                                             {"version_label", "1"},
                                                                             {"file_name", "high-1.mbrp"}})})}}))
                      .status,
                  200);
        user_ = std::make_unique<testing::TempDir>("marrowby-dlc-user");
    }
    // A fresh catalog row for the high pack, with its own grant.
    Dictionary high_row() {
        // Asks the service directly instead of through a bridge, so a test can have a row and set
        // its grant's mode before any bridge exists.
        const auto r =
            calls_->post("/api/games/dlc/status", rec({{"game_key", "marrowby"}, {"client_version", "0.18.2"}}));
        const plume::Array rows = testing::ServiceCalls::record(r).get("resource_packs", plume::Array()).as_array();
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].as_dictionary().get_string("pack_key") == "high") return rows[i].as_dictionary();
        }
        // ASSERT macros cannot be used in a function that returns a value, so the failure is
        // recorded and an empty row is returned.
        ADD_FAILURE() << "no high row";
        return Dictionary();
    }
    // Changes how the service answers the download made with this row's grant, so call it before
    // begin_download and pass that same row.
    void set_mode(const Dictionary& row, const std::string& mode) {
        const std::string url = row.get_string("download_url");
        // Takes everything after "grant=", which is 6 characters long, so the grant must be the
        // last query parameter: "...&pack_key=high&grant=g1" gives "g1".
        const std::string grant = url.substr(url.find("grant=") + 6);
        ASSERT_EQ(admin("/_local/grant/mode", rec({{"grant", grant}, {"mode", mode}})).status, 200);
    }
    // The partial file sits beside the final one, under the same name plus ".part". Both paths
    // repeat the name the bridge builds from key, version and format.
    std::string part_path() const { return user_->path() + "/resource_packs/high-1.mbrp.part"; }
    std::string pack_path() const { return user_->path() + "/resource_packs/high-1.mbrp"; }
    // The folder is made here because no bridge has run yet in this user directory.
    void write_part(const std::string& bytes) {
        ASSERT_TRUE(plume::make_dirs(user_->path() + "/resource_packs"));
        ASSERT_TRUE(plume::write_text_file(part_path(), bytes));
    }
    // Returns a pointer because the bridge's lambdas hold the address of the object. Joining also
    // queues the status refresh, so a download started right away runs beside it.
    std::unique_ptr<BridgeOnTree> joined() {
        auto b = std::make_unique<BridgeOnTree>(service_->client_settings(), user_->path());
        b->join();
        return b;
    }

    std::unique_ptr<testing::TempDir> user_;
};

using ContentStatusBridge = DlcServiceSuite;
using PackDownload = DlcServiceSuite;

// ---- the catalog ----

TEST_F(ContentStatusBridge, StartRefreshReadsTheFullRowSet) {
    BridgeOnTree b(service_->client_settings(), user_->path());
    EXPECT_EQ(b.bridge->status_text, "DLC STATUS // NOT CHECKED");
    b.join();
    // One step is enough to run the deferred refresh and send the request, but the reply has not
    // been handled yet, so the busy state can be seen.
    b.tree.step(1.0 / 60.0);
    EXPECT_TRUE(b.bridge->status_busy);
    EXPECT_EQ(b.bridge->status_text, "DLC STATUS // CHECKING CORVANE...");
    // A refresh while one is in flight sends nothing and says nothing.
    b.bridge->refresh();
    // Starting a refresh changes the text without a signal; the signal comes only when the refresh
    // ends.
    EXPECT_EQ(b.status_signals, 0);
    ASSERT_TRUE(b.refreshed());
    EXPECT_EQ(b.status_signals, 1);
    // Only the prefix is compared, since the rest of the line comes from the reply.
    EXPECT_EQ(b.bridge->status_text.rfind("DLC STATUS // ", 0), 0u);
    EXPECT_NE(b.bridge->status_text, "DLC STATUS // OFFLINE OR UNAVAILABLE");
    const plume::Array packs = b.bridge->packs();
    ASSERT_EQ(packs.size(), 1u);
    const Dictionary high = packs[0].as_dictionary();
    EXPECT_EQ(high.get_string("pack_key"), "high");
    // The catalog posted in SetUp gives no format, size or hash, so these values come from the
    // service's own look at the pack file.
    EXPECT_EQ(high.get_string("format"), "mbrp");
    EXPECT_EQ(high.get_int("size_bytes"), int64_t(PACK_SIZE));
    EXPECT_EQ(high.get_string("sha256"), plume::sha256_hex(pack_bytes()));
    EXPECT_TRUE(high.get_bool("downloadable"));
}

// Covers two kinds of unusable API base. An empty one makes refresh do nothing at all, while a
// non-empty one with a scheme that cannot be sent ends the refresh with a retry text.
TEST_F(ContentStatusBridge, UnsendableRefreshOffersRetry) {
    BridgeOnTree b(service_->client_settings(), user_->path());
    b.bridge->configure(API + "/", WEBSITE, "0.18.2", b.account_);
    // The trailing slash is dropped, so joining a path that starts with a slash does not give a
    // double one.
    EXPECT_EQ(b.bridge->api_base_url(), API);
    b.bridge->configure_with_token("", WEBSITE, "0.18.2", nullptr);
    b.join();
    // Three frames give the deferred first refresh its chance to run, so a count of zero means it
    // chose to send nothing.
    b.tree.step_frames(3, 1.0 / 60.0);
    EXPECT_EQ(b.status_signals, 0) << "an empty API base sends nothing";
    EXPECT_EQ(b.bridge->status_text, "DLC STATUS // NOT CHECKED");
    b.bridge->configure_with_token("ftp://marrowby.test/api", WEBSITE, "0.18.2", nullptr);
    b.bridge->refresh();
    // No tree step lies between the refresh and this check: a request that cannot be sent reports
    // its failure inside the call.
    EXPECT_EQ(b.status_signals, 1);
    EXPECT_FALSE(b.bridge->status_busy);
    EXPECT_EQ(b.bridge->status_text, "DLC STATUS // RETRY AVAILABLE");
}

// Replies the service never gives, each after a good catalog: the catalog stays or empties as told.
TEST_F(ContentStatusBridge, FailedRepliesKeepTheCatalogAndOddListsGiveNoPacks) {
    testing::HttpsTestServer server;
    // The handler captures these by reference and runs on a server thread. Each reply is set
    // before the refresh that asks for it, and seen is read only after the last reply has been
    // handled.
    std::string next_body;
    int next_status = 200;
    std::vector<httplib::Headers> seen;
    server.http().Post("/api/games/dlc/status", [&](const httplib::Request& req, httplib::Response& res) {
        seen.push_back(req.headers);
        res.status = next_status;
        res.set_content(next_body, "application/json");
    });
    ASSERT_TRUE(server.start());
    auto account = std::make_shared<Account>();
    BridgeOnTree b(server.client_settings(), user_->path(), account);
    const std::string good = R"({"ok":true,"resource_packs":[{"pack_key":"high"}]})";
    // Must be set before joining, because joining is what triggers the first request.
    next_body = good;
    b.join();
    ASSERT_TRUE(b.refreshed());
    ASSERT_EQ(b.bridge->packs().size(), 1u);

    struct Case {
        const char* name;
        int status;
        std::string body;
        bool accepted;
        size_t packs;
    };
    // The rows run in order on one bridge, so each starts from the catalog the row before it left.
    // The rejected replies must leave the one pack in place, even the 503 whose body is a valid
    // empty list. The accepted replies without a usable list empty the catalog, and the last row
    // shows that it fills again.
    const Case cases[] = {
        {"ok false", 200, R"({"ok":false,"error":"nope"})", false, 1},
        {"not json", 200, "<html>busy</html>", false, 1},
        {"a list, not an object", 200, "[1,2]", false, 1},
        {"server error", 503, R"({"ok":true,"resource_packs":[]})", false, 1},
        {"no resource_packs", 200, R"({"ok":true})", true, 0},
        {"resource_packs not a list", 200, R"({"ok":true,"resource_packs":{"high":{}}})", true, 0},
        {"a good catalog again", 200, good, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        next_status = c.status;
        next_body = c.body;
        // The count tells the end of this refresh from the previous one; the status text may be
        // the same after both.
        const int before = b.status_signals;
        b.bridge->refresh();
        ASSERT_TRUE(step_until(b.tree, [&] { return b.status_signals > before; }));
        EXPECT_EQ(b.status_signals, before + 1);
        // Compared both ways, so a rejected reply must show this text and an accepted one must
        // not.
        EXPECT_EQ(b.bridge->status_text == "DLC STATUS // OFFLINE OR UNAVAILABLE", !c.accepted);
        EXPECT_EQ(b.bridge->packs().size(), c.packs);
    }

    // The token travels only while the account gives one; never a Cache-Control header.
    account->token = "linked-token-123";
    const int before = b.status_signals;
    b.bridge->refresh();
    ASSERT_TRUE(step_until(b.tree, [&] { return b.status_signals > before; }));
    // Needs at least one request from before the token was set and one from after, or the header
    // checks below would cover only one side.
    ASSERT_GE(seen.size(), 2u);
    for (size_t i = 0; i < seen.size(); ++i) {
        const httplib::Headers& h = seen[i];
        EXPECT_FALSE(h.count("Cache-Control"));
        // The count is checked first because find returns the end iterator for a missing header,
        // which must not be dereferenced.
        EXPECT_EQ(h.count("Content-Type") ? h.find("Content-Type")->second : "", "application/json");
        EXPECT_EQ(h.count("Accept") ? h.find("Accept")->second : "", "application/json");
        const bool last = i + 1 == seen.size();
        EXPECT_EQ(h.count("Authorization") ? h.find("Authorization")->second : "",
                  last ? "Bearer linked-token-123" : "");
    }
}

// A browser build asks through the page, same-origin and with the site session, never a token;
// only the newest request's reply counts.
TEST_F(ContentStatusBridge, BrowserRefreshGoesThroughThePageAndTakesOnlyTheNewestReply) {
    plume::set_feature_tags({"web"});
    // The tags are program-wide, so they are put back by a destructor, which also runs when an
    // ASSERT leaves the test early.
    struct ResetTags {
        ~ResetTags() { plume::reset_feature_tags(); }
    } reset_tags;
    auto page = std::make_shared<testing::LoopbackPage>(WEBSITE, "/Marrowby/", service_->client_settings());
    ASSERT_TRUE(page->sign_in(service_->admin_token(), "dlc_web_guard"));
    auto account = std::make_shared<Account>();
    account->token = "never-sent-token";
    BridgeOnTree b(service_->client_settings(), user_->path(), account);
    // A different API host on purpose: the request recorded below still goes to the page's own
    // origin.
    b.bridge->configure("https://elsewhere.test/api", WEBSITE, "0.18.2", account);
    b.bridge->set_page(page);
    b.tree.add_frame_service(page);
    b.join();
    ASSERT_TRUE(b.refreshed());
    EXPECT_EQ(b.bridge->packs().size(), 1u);
    ASSERT_EQ(page->calls.size(), 1u);
    EXPECT_EQ(page->calls[0].object, "CorvaneMarrowbyDlcTransport");
    // The first argument is the request number, which the reply carries back. It starts at 1 and
    // grows with each request.
    EXPECT_EQ(page->calls[0].args.get(0).as_int(), 1);
    EXPECT_EQ(page->calls[0].args.get(3).as_text(), "");
    ASSERT_EQ(page->sent.size(), 1u);
    EXPECT_EQ(page->sent[0].url, API + "/games/dlc/status");
    for (const auto& [name, value] : page->sent[0].headers) EXPECT_NE(name, "Authorization");

    // From here the page leaves requests unanswered, so the test decides the order of the replies.
    page->hold_requests = true;
    b.bridge->refresh();
    // Without this the next refresh would send nothing, since one is still in flight.
    b.bridge->status_busy = false;  // as if the first were given up on
    b.bridge->refresh();
    ASSERT_EQ(page->calls.size(), 3u);
    EXPECT_EQ(page->calls[2].args.get(0).as_int(), 3);
    // Builds a reply of request number, status and body, with the number copied from the call it
    // answers. Call index 1 carries number 2, and index 2 carries number 3.
    const auto answer = [&](size_t call, int status, const std::string& body) {
        testing::LoopbackPage::answer(
            page->calls[call],
            plume::Array{page->calls[call].args.get(0), plume::Variant(int64_t(status)), plume::Variant(body)});
    };
    const int before = b.status_signals;
    // The late reply to request 2 holds two packs, so taking it by mistake would show as a size of
    // 2 and an extra signal.
    answer(1, 200, R"({"ok":true,"resource_packs":[{"pack_key":"a"},{"pack_key":"b"}]})");
    EXPECT_EQ(b.status_signals, before);
    EXPECT_EQ(b.bridge->packs().size(), 1u);
    // Status 0 is a failed fetch. It belongs to the newest request, so it counts: one signal and
    // the offline text, with the old catalog kept.
    answer(2, 0, R"({"ok":false,"error":"Failed to fetch"})");
    EXPECT_EQ(b.status_signals, before + 1);
    EXPECT_EQ(b.bridge->status_text, "DLC STATUS // OFFLINE OR UNAVAILABLE");
    EXPECT_EQ(b.bridge->packs().size(), 1u);
}

// ---- the download's checks before any connection ----

TEST_F(PackDownload, UrlTrustTable) {
    // A root-relative URL with the three query values the check wants: the game, the pack being
    // asked for and a grant. Most rows change one thing about it or about the website.
    const std::string good = "/api/games/dlc/resource-pack?game_key=marrowby&pack_key=high&grant=g1";
    struct Case {
        const char* website;
        std::string url;
        bool trusted;
    };
    // The host is compared without regard to case, and a path in the website root must also lead
    // the URL's path. A port or user name is refused in either address, even the default port 443.
    // So is a longer host that merely begins with the right one.
    const Case cases[] = {
        {"https://marrowby.test", good, true},
        {"https://marrowby.test/", "https://marrowby.test" + good, true},
        {"https://Marrowby.TEST", good, true},
        {"https://marrowby.test/site", "/site" + good, true},
        {"https://marrowby.test/site", good, false},
        {"https://marrowby.test", "https://elsewhere.test" + good, false},
        {"https://marrowby.test", "https://marrowby.test.elsewhere.test" + good, false},
        {"https://marrowby.test", "https://marrowby.test:8443" + good, false},
        {"https://marrowby.test", "https://user@marrowby.test" + good, false},
        {"https://marrowby.test:443", good, false},
        {"https://user@marrowby.test", good, false},
        {"https://marrowby.test", good + "#frag", false},
        {"https://marrowby.test", "/api/games/dlc/resource-pack\\?game_key=marrowby&pack_key=high&grant=g", false},
        {"https://marrowby.test", good + "&x=\\", false},
        {"https://marrowby.test", "/api/games/dlc/other?game_key=marrowby&pack_key=high&grant=g1", false},
        {"https://marrowby.test", "/api/games/dlc/resource-pack/x?game_key=marrowby&pack_key=high&grant=g", false},
        {"https://marrowby.test", "/api/games/dlc/resource-pack?game_key=marrowby&pack_key=high", false},
        {"https://marrowby.test", "/api/games/dlc/resource-pack?game_key=other&pack_key=high&grant=g", false},
        {"https://marrowby.test", "/api/games/dlc/resource-pack?game_key=marrowby&pack_key=ultra&grant=g", false},
        {"http://marrowby.test", good, false},
        {"http://marrowby.test", "http://marrowby.test" + good, false},
        {"https://", good, false},
        {"https://marrowby.test", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.website) + " " + c.url);
        const auto target = MarrowbyDlcBridge::trusted_download_target(c.website, c.url, "high");
        EXPECT_EQ(target.has_value(), c.trusted);
        // Skips the detail checks when the verdict itself is wrong, as the line above has already
        // reported that.
        if (target && c.trusted) {
            EXPECT_EQ(target->host, "marrowby.test");
            EXPECT_EQ(target->path.rfind("/", 0), 0u);
            // Searched for instead of compared at the start, because a website root of "/site"
            // puts its own path first.
            EXPECT_NE(target->path.find("/api/games/dlc/resource-pack?"), std::string::npos);
        }
    }
}

// The key is trimmed, a missing version becomes "current" and a missing format becomes "pck". In
// the last case the slashes, colon, bar and percent sign each become an underscore while dots
// stay, so "../1:2|3%" gives ".._1_2_3_" and the name is a single path component.
TEST_F(PackDownload, FileNamesAreMadeSafe) {
    EXPECT_EQ(
        MarrowbyDlcBridge::pack_file_name(Dictionary{{"pack_key", "high"}, {"version_label", "1"}, {"format", "mbrp"}}),
        "high-1.mbrp");
    EXPECT_EQ(MarrowbyDlcBridge::pack_file_name(Dictionary{{"pack_key", " high "}}), "high-current.pck");
    EXPECT_EQ(MarrowbyDlcBridge::pack_file_name(
                  Dictionary{{"pack_key", "high"}, {"version_label", "../1:2|3%"}, {"format", "mb/rp"}}),
              "high-.._1_2_3_.mb_rp");
}

// Rows that fail before the worker connects: no server answers here, so any traffic would fail
// with a connection message instead.
TEST_F(PackDownload, SizeRuleAndUntrustedUrlFailBeforeAnyConnection) {
    const Dictionary row = high_row();
    const int64_t max = MarrowbyDlcBridge::MAX_RESOURCE_PACK_BYTES;
    struct Case {
        const char* name;
        int64_t size;
        int64_t limit;
        const char* website;
        const char* message;
    };
    // The row's limit must equal its size, and the size must lie between 1 and the maximum. "One
    // over the largest" has equal values, so only the upper bound can refuse it. The last row
    // would fail the space test too, with 300000 bytes wanted and 1 free, so its message shows
    // that the URL is checked first.
    const Case cases[] = {
        {"limit one byte over", int64_t(PACK_SIZE), int64_t(PACK_SIZE) + 1, "https://marrowby.test",
         "PACK SIZE LIMIT FAILED"},
        {"limit one byte under", int64_t(PACK_SIZE), int64_t(PACK_SIZE) - 1, "https://marrowby.test",
         "PACK SIZE LIMIT FAILED"},
        {"zero", 0, 0, "https://marrowby.test", "PACK SIZE LIMIT FAILED"},
        {"one over the largest", max + 1, max + 1, "https://marrowby.test", "PACK SIZE LIMIT FAILED"},
        // The largest passes the size rule and meets the free-space test the probe fails.
        {"the largest", max, max, "https://marrowby.test", "NOT ENOUGH FREE SPACE"},
        {"http website root", int64_t(PACK_SIZE), int64_t(PACK_SIZE), "http://marrowby.test", "UNTRUSTED DOWNLOAD URL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BridgeOnTree b(plume::HttpSettings{}, user_->path());
        // The empty API base keeps the refresh on joining from sending anything, so the download
        // is the only thing under test.
        b.bridge->configure_with_token("", c.website, "0.18.2", nullptr);
        b.bridge->free_space_probe = [](const std::string&) { return int64_t(1); };
        b.join();
        // A deep copy, so one case's size and limit do not leak into the next.
        Dictionary entry = row.duplicate(true);
        entry.set("size_bytes", c.size);
        entry.set("download_max_bytes", c.limit);
        // These failures are not known when the call returns. It answers true, and the error
        // arrives later through download_info.
        ASSERT_TRUE(b.bridge->begin_download(entry));
        const Dictionary done = b.finished("high");
        EXPECT_EQ(done.get_string("state"), "error");
        EXPECT_EQ(done.get_string("message"), c.message);
        EXPECT_EQ(done.get_string("path"), "");
        EXPECT_FALSE(plume::file_exists(part_path()));
    }
}

// ---- downloads from the service ----

TEST_F(PackDownload, DownloadInstallsAndRefusesASecondStart) {
    auto b = joined();
    ASSERT_TRUE(b->refreshed());
    const Dictionary row = b->bridge->packs()[0].as_dictionary();
    std::vector<std::string> updates;
    // Connected before the download starts, so the update sent at the start is counted too.
    b->bridge->connect("download_updated", plume::Callable(nullptr, "seen", [&](const plume::Array& args) {
                           updates.push_back(args.get(0, "").as_string());
                       }));
    ASSERT_TRUE(b->bridge->begin_download(row));
    // Read with no tree step in between: the entry is set up inside begin_download, which is also
    // what lets a second start be refused at once.
    EXPECT_EQ(b->bridge->download_info("high").get_string("state"), "starting");
    EXPECT_EQ(b->bridge->download_info("high").get_string("message"), "CONNECTING");
    EXPECT_EQ(b->bridge->download_info("high").get_int("total"), int64_t(PACK_SIZE));
    EXPECT_FALSE(b->bridge->begin_download(row)) << "a second start of the same pack";
    Dictionary nothing = row.duplicate(true);
    nothing.set("downloadable", false);
    EXPECT_FALSE(b->bridge->begin_download(nothing));
    EXPECT_TRUE(b->bridge->download_info("ultra").empty());

    const Dictionary done = b->finished("high");
    EXPECT_EQ(done.get_string("state"), "complete");
    EXPECT_EQ(done.get_string("message"), "INSTALLED // APPLY & RELOAD");
    EXPECT_EQ(done.get_string("path"), pack_path());
    EXPECT_EQ(done.get_int("received"), int64_t(PACK_SIZE));
    ASSERT_EQ(b->installs.size(), 1u);
    EXPECT_EQ(b->installs[0].key, "high");
    EXPECT_EQ(b->installs[0].version, "1");
    EXPECT_EQ(b->installs[0].format, "mbrp");
    EXPECT_EQ(b->installs[0].size, int64_t(PACK_SIZE));
    EXPECT_EQ(b->installs[0].sha256, plume::sha256_hex(pack_bytes()));
    EXPECT_EQ(plume::read_text_file(pack_path()).value_or(""), pack_bytes());
    EXPECT_FALSE(plume::file_exists(part_path()));
    // A lower bound, because the number of progress updates depends on how the body arrives.
    EXPECT_GE(updates.size(), 3u) << "start, progress, finish";

    // A finished download may start again; a refused install removes the file.
    b->install_answer = false;
    // Takes a new row, and with it a new grant, instead of using the first one again.
    ASSERT_TRUE(b->bridge->begin_download(high_row()));
    const Dictionary again = b->finished("high");
    EXPECT_EQ(again.get_string("state"), "error");
    EXPECT_EQ(again.get_string("message"), "PACK VALIDATION FAILED // RETRY");
    // The second download writes to the same path as the first, so the refusal leaves no pack file
    // from either.
    EXPECT_FALSE(plume::file_exists(pack_path()));
}

// Partial files left by an earlier attempt, and servers that answer a resume in each way.
TEST_F(PackDownload, ResumeAndPartialFileTable) {
    const std::string bytes = pack_bytes();
    struct Case {
        const char* name;
        std::string partial;  // "" for none
        const char* mode;
        const char* state;
        const char* message;
        int64_t partial_after;  // -1: gone
        bool installed;
    };
    // The first two rows keep 1000 bytes and differ in whether the server honours the range. A
    // partial of 300004 bytes is longer than the pack and is started over. One of exactly 300000
    // wrong bytes passes on length but not on hash, so it is thrown away and fetched again. A
    // wrong content range leaves the partial as it was, ready for another try.
    const Case cases[] = {
        {"resume with a range", bytes.substr(0, 1000), "normal", "complete", "INSTALLED // APPLY & RELOAD", -1, true},
        {"resume answered with 200", bytes.substr(0, 1000), "ignore_range", "complete", "INSTALLED // APPLY & RELOAD",
         -1, true},
        {"longer partial restarted", bytes + "tail", "normal", "complete", "INSTALLED // APPLY & RELOAD", -1, true},
        {"wrong content range keeps the partial", bytes.substr(0, 1000), "wrong_content_range", "error",
         "CONTENT RANGE FAILED", 1000, false},
        {"announced extra bytes", "", "extra_bytes", "error", "CONTENT LENGTH FAILED", -1, false},
        {"stalled body keeps what came", "", "stall", "error", "IDLE TIMEOUT", 0, false},
        {"a wrong partial of the full length", std::string(PACK_SIZE, 'x'), "normal", "complete",
         "INSTALLED // APPLY & RELOAD", -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one user directory, so files left by the row before must go first.
        plume::remove_file(part_path());
        plume::remove_file(pack_path());
        if (!c.partial.empty()) write_part(c.partial);
        const Dictionary row = high_row();
        set_mode(row, c.mode);
        // A new bridge for each row, so the list of installs starts empty and no earlier download
        // entry is in the way.
        auto b = joined();
        ASSERT_TRUE(b->bridge->begin_download(row));
        const Dictionary done = b->finished("high");
        EXPECT_EQ(done.get_string("state"), c.state);
        EXPECT_EQ(done.get_string("message"), c.message);
        EXPECT_EQ(b->installs.size(), c.installed ? 1u : 0u);
        if (c.partial_after < 0) {
            EXPECT_FALSE(plume::file_exists(part_path()));
        } else {
            ASSERT_TRUE(plume::file_exists(part_path()));
            const std::string kept = plume::read_text_file(part_path()).value_or("");
            // For a value of 0 the file must exist but may have any length, since how much arrives
            // before a stall is not fixed.
            if (c.partial_after > 0) {
                EXPECT_EQ(int64_t(kept.size()), c.partial_after);
            }
            EXPECT_EQ(kept, bytes.substr(0, kept.size())) << "what is kept is the pack's own start";
        }
        if (c.installed) {
            EXPECT_EQ(plume::read_text_file(pack_path()).value_or(""), bytes);
        }
    }
}

TEST_F(PackDownload, CompletePartialIsInstalledWithoutTraffic) {
    // The row is fetched from the service first, because the bridge below has no way to reach it.
    const Dictionary row = high_row();
    write_part(pack_bytes());
    // Nowhere to connect to: the install must not need the network.
    BridgeOnTree b(plume::HttpSettings{}, user_->path());
    // With no API base the refresh on joining is silent as well, so nothing here touches the
    // network.
    b.bridge->configure_with_token("", WEBSITE, "0.18.2", nullptr);
    b.join();
    ASSERT_TRUE(b.bridge->begin_download(row));
    const Dictionary done = b.finished("high");
    EXPECT_EQ(done.get_string("message"), "INSTALLED // APPLY & RELOAD");
    EXPECT_EQ(b.installs.size(), 1u);
    EXPECT_FALSE(plume::file_exists(part_path()));
    EXPECT_TRUE(plume::file_exists(pack_path()));
}

TEST_F(PackDownload, HashRulesDecideWhatIsInstalled) {
    struct Case {
        const char* name;
        std::string sha256;
        const char* state;
        const char* message;
        bool pack_file;
    };
    const std::string good = plume::sha256_hex(pack_bytes());
    // A hash that is missing or not 64 characters long cannot vouch for the pack, so the file is
    // kept but not handed to the installer, and the state is still "complete". Letter case does
    // not matter. A well-formed hash that does not match is an error, and the file is removed.
    const Case cases[] = {
        {"no sha256", "", "complete", "DOWNLOADED // INTEGRITY METADATA REQUIRED TO ACTIVATE", true},
        {"short sha256", good.substr(0, 63), "complete", "DOWNLOADED // INTEGRITY METADATA REQUIRED TO ACTIVATE", true},
        {"upper-case sha256", plume::to_upper(good), "complete", "INSTALLED // APPLY & RELOAD", true},
        {"another file's sha256", plume::sha256_hex(std::string("other")), "error", "SHA-256 CHECK FAILED // RETRY",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plume::remove_file(pack_path());
        Dictionary row = high_row();
        row.set("sha256", c.sha256);
        auto b = joined();
        ASSERT_TRUE(b->bridge->begin_download(row));
        const Dictionary done = b->finished("high");
        EXPECT_EQ(done.get_string("state"), c.state);
        EXPECT_EQ(done.get_string("message"), c.message);
        // The path is reported only when the file is kept; after a failure it is empty.
        EXPECT_EQ(done.get_string("path"), c.pack_file ? pack_path() : "");
        EXPECT_EQ(plume::file_exists(pack_path()), c.pack_file);
        EXPECT_FALSE(plume::file_exists(part_path()));
        const bool installed = std::string(c.message) == "INSTALLED // APPLY & RELOAD";
        EXPECT_EQ(b->installs.size(), installed ? 1u : 0u);
    }
}

TEST_F(PackDownload, LeavingTheTreeStopsARunningDownload) {
    const Dictionary row = high_row();
    set_mode(row, "stall");
    auto b = joined();
    // Raised above the fixture's 1500 ms so that the idle timeout cannot end the stalled download
    // first and hide whether leaving the tree does.
    b->bridge->download_timeouts.idle_ms = 60000;
    ASSERT_TRUE(b->bridge->begin_download(row));
    // Waits until the transfer is under way, so a worker is really waiting on the stalled body
    // when the bridge is removed.
    ASSERT_TRUE(
        step_until(b->tree, [&] { return b->bridge->download_info("high").get_string("state") == "downloading"; }));
    const auto start = std::chrono::steady_clock::now();
    // The fixture still holds the bridge, so this tests leaving the tree and not destruction. The
    // call must return well before the 60-second idle limit.
    b->tree.root()->remove_child(b->bridge);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_TRUE(plume::file_exists(part_path())) << "the partial file stays for the next start";
}

// ---- end to end: the build's high pack through the real loader ----

class PackDownloadEndToEnd : public testing::LocalServiceSuite {};

// Runs catalog, download, hash check, install and texture lookup together, with the real loader in
// place of the recording installer.
TEST_F(PackDownloadEndToEnd, HighPackFromTheCatalogInstallsAndItsTexturesAreServed) {
    ASSERT_TRUE(plume::make_dirs(dir_->path() + "/packs"));
    const auto pack = plume::read_bytes_file(MARROWBY_HIGH_PACK);
    ASSERT_TRUE(pack);
    // The version macro is joined into the name at compile time. It must give the same name as
    // file_name in the catalog below, or the row would point at no file.
    ASSERT_TRUE(plume::write_bytes_file(dir_->path() + "/packs/high-" MARROWBY_HIGH_PACK_VERSION ".mbrp", *pack));
    ASSERT_EQ(admin("/_local/catalog",
                    rec({{"packs", plume::Array({rec({{"pack_key", "high"},
                                                      {"label", "High detail"},
                                                      {"version_label", MARROWBY_HIGH_PACK_VERSION},
                                                      {"file_name", "high-" MARROWBY_HIGH_PACK_VERSION ".mbrp"}})})}}))
                  .status,
              200);
    testing::TempDir user("marrowby-dlc-e2e");
    // Uses the same user directory as the bridge, and is declared before it so that it outlives
    // the bridge's downloads.
    ResourcePackLoader loader(ResourcePackLoader::Options{user.path()});
    // Must come before the download, because a bridge without its own installer reaches the loader
    // through the facade.
    loader.register_with_facade();
    BridgeOnTree b(service_->client_settings(), user.path());
    b.bridge->installer = nullptr;  // the program-wide loader behind the facade
    b.join();
    ASSERT_TRUE(b.refreshed());
    ASSERT_EQ(b.bridge->packs().size(), 1u);
    ASSERT_TRUE(b.bridge->begin_download(b.bridge->packs()[0].as_dictionary()));
    const Dictionary done = b.finished("high");
    EXPECT_EQ(done.get_string("message"), "INSTALLED // APPLY & RELOAD");
    EXPECT_TRUE(loader.is_installed_current("high", MARROWBY_HIGH_PACK_VERSION));
    EXPECT_FALSE(loader.get_texture("assets/shop_icons_v2/baton.png")) << "installed, not yet applied";
    // Installing alone does not change what is served. Selecting the pack is the step after which
    // the facade returns its textures.
    ASSERT_TRUE(MarrowbyResourcePacks::select_pack("high"));
    EXPECT_TRUE(MarrowbyResourcePacks::get_texture("assets/shop_icons_v2/baton.png"));
}

}  // namespace
}  // namespace marrowby
