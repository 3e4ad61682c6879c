/*
 * Uploads and downloads saves against a running service to pin down its revision rule. An upload
 * names the revision it was based on; if that is the current one the save is stored under the next
 * number, otherwise the service answers 409 and hands back the copy it holds. Small marker numbers
 * inside the saves show which upload a reply contains. The other tests cover separation by
 * account, an empty save and the size limit.
 */
#include "service/service_fixture.hpp"

using namespace marrowby::testing;
using plume::Dictionary;

namespace {

class LocalServiceSave : public LocalServiceSuite {
protected:
    // known is the revision the device believes is current; marker is carried inside the save to
    // tell one upload from another.
    plume::HttpResponse upload(const std::string& token, int64_t known, int64_t marker) {
        return calls_->post("/api/games/save/upload",
                            rec({{"game_key", "marrowby"},
                                 {"client_version", "0.18.2"},
                                 {"device_id", "d"},
                                 {"known_revision", known},
                                 {"client_saved_unix", 1700000000},
                                 {"save", rec({{"marker", marker}, {"last_saved_unix", 1700000000}})}}),
                            token);
    }
    Dictionary download(const std::string& token) {
        return ServiceCalls::record(
            calls_->post("/api/games/save/download", rec({{"game_key", "marrowby"}, {"device_id", "d"}}), token));
    }
};

TEST_F(LocalServiceSave, RevisionTable) {
    const std::string token = link_account("saver");
    ASSERT_FALSE(token.empty());
    const Dictionary empty = download(token);
    // The fallbacks in these three checks are the opposite of what is expected, so a missing field
    // fails.
    EXPECT_EQ(empty.get("revision", -1).as_int(), 0);
    EXPECT_FALSE(empty.get("has_save", true).as_bool());
    EXPECT_FALSE(empty.get("recovery_merged", true).as_bool());

    struct Step {
        const char* what;
        int64_t known;
        int status;
        int64_t revision;      // answered
        int64_t cloud_marker;  // the cloud copy a conflict hands back
    };
    // Markers run from 1 to 6 with the rows. Row 4 is refused at revision 3, whose save was marker
    // 3. Row 5 stores marker 5 as revision 4, so row 6, built on revision 3 as well, is refused
    // and handed marker 5.
    const Step steps[] = {
        {"first upload", 0, 200, 1, 0},       {"in order", 1, 200, 2, 0},
        {"in order again", 2, 200, 3, 0},     {"stale base", 1, 409, 3, 3},
        {"device A of a race", 3, 200, 4, 0}, {"device B of the same race", 3, 409, 4, 5},
    };
    int64_t marker = 0;
    for (const Step& s : steps) {
        // Counts refused uploads too, which is why the save at revision 4 carries marker 5.
        ++marker;
        const auto r = upload(token, s.known, marker);
        const Dictionary reply = ServiceCalls::record(r);
        EXPECT_EQ(r.status, s.status) << s.what;
        EXPECT_EQ(reply.get("revision", -1).as_int(), s.revision) << s.what;
        // The fallback is the reverse of the expected answer, so a reply without the conflict
        // field fails in either case.
        EXPECT_EQ(reply.get("conflict", plume::Variant()).as_bool(!(s.status == 409)), s.status == 409) << s.what;
        if (s.status == 409) {
            EXPECT_FALSE(reply.get("ok", true).as_bool()) << s.what;
            EXPECT_EQ(reply.get("save", Dictionary()).as_dictionary().get("marker", 0).as_int(), s.cloud_marker)
                << s.what;
        }
    }
    const Dictionary latest = download(token);
    EXPECT_EQ(latest.get("revision", 0).as_int(), 4);
    EXPECT_TRUE(latest.get("has_save", false).as_bool());
    EXPECT_EQ(latest.get("save", Dictionary()).as_dictionary().get("marker", 0).as_int(), 5);
}

TEST_F(LocalServiceSave, SavesAreKeptPerAccountAndAnEmptySaveIsRefused) {
    const std::string a = link_account("alpha");
    const std::string b = link_account("beta");
    ASSERT_EQ(upload(a, 0, 7).status, 200);
    EXPECT_EQ(download(b).get("revision", -1).as_int(), 0);
    // known_revision 1 is the right base after the first upload, so the 400 is due to the empty
    // save and not to a conflict.
    const auto empty_save = calls_->post(
        "/api/games/save/upload", rec({{"game_key", "marrowby"}, {"known_revision", 1}, {"save", Dictionary()}}), a);
    EXPECT_EQ(empty_save.status, 400);
    EXPECT_EQ(download(a).get("revision", -1).as_int(), 1);
}

TEST_F(LocalServiceSave, UploadsTakeUpToFourMebibytes) {
    const std::string token = link_account("bigsave");
    // 3 << 20 is 3,145,728 bytes, under the limit even with the JSON around it. The second blob
    // has 4,194,404 bytes and exceeds 4 MiB by itself.
    Dictionary save = rec({{"blob", std::string(3 << 20, 'x')}});
    const auto big = calls_->post("/api/games/save/upload",
                                  rec({{"game_key", "marrowby"}, {"known_revision", 0}, {"save", save}}), token);
    EXPECT_EQ(big.status, 200);
    save.set("blob", std::string((4 << 20) + 100, 'x'));
    const auto over = calls_->post("/api/games/save/upload",
                                   rec({{"game_key", "marrowby"}, {"known_revision", 1}, {"save", save}}), token);
    EXPECT_EQ(over.status, 413);
    EXPECT_EQ(ServiceCalls::record(over).get("error", "").as_string(), "body_too_large");
}

}  // namespace
