#include "plume/crypto.hpp"
#include "plume/files.hpp"
#include "service/service_fixture.hpp"

using namespace marrowby::testing;
using plume::Dictionary;

namespace {

constexpr size_t PACK_SIZE = 300000;

std::string pack_bytes() {
    std::string s(PACK_SIZE, '\0');
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>((i * 131 + 7) & 0xff);
    return s;
}

class LocalServicePacks : public LocalServiceSuite {
protected:
    void SetUp() override {
        LocalServiceSuite::SetUp();
        ASSERT_TRUE(plume::write_text_file(dir_->path() + "/packs/high-1.mbrp", pack_bytes()));
        ASSERT_EQ(admin("/_local/catalog", rec({{"packs", plume::Array({rec({{"pack_key", "high"},
                                                                             {"label", "High detail"},
                                                                             {"description", "Sharper art"},
                                                                             {"version_label", "1"},
                                                                             {"file_name", "high-1.mbrp"}})})}}))
                      .status,
                  200);
    }
    Dictionary high_row() {
        const auto r =
            calls_->post("/api/games/dlc/status", rec({{"game_key", "marrowby"}, {"client_version", "0.18.2"}}));
        EXPECT_EQ(r.status, 200);
        const plume::Array rows = ServiceCalls::record(r).get("resource_packs", plume::Array()).as_array();
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].as_dictionary().get("pack_key", "").as_string() == "high") return rows[i].as_dictionary();
        }
        return Dictionary();
    }
    plume::HttpResponse fetch(const std::string& url, const std::string& range) {
        plume::HttpHeaders headers = {{"Accept", "application/octet-stream"}, {"X-CORVANE-DLC-Client", "0.18.2"}};
        if (!range.empty()) headers.emplace_back("Range", range);
        return calls_->get(url + "&client_version=0.18.2", headers, 4 << 20);
    }
};

TEST_F(LocalServicePacks, CatalogRowCarriesEveryEntryKey) {
    const Dictionary row = high_row();
    EXPECT_EQ(row.get("format", "").as_string(), "mbrp");
    EXPECT_EQ(row.get("version_label", "").as_string(), "1");
    EXPECT_EQ(row.get("label", "").as_string(), "High detail");
    EXPECT_TRUE(row.get("downloadable", false).as_bool());
    EXPECT_TRUE(row.get("available", false).as_bool());
    EXPECT_FALSE(row.get("bundled", true).as_bool());
    EXPECT_EQ(row.get("size_bytes", 0).as_int(), int64_t(PACK_SIZE));
    EXPECT_EQ(row.get("download_max_bytes", 0).as_int(), int64_t(PACK_SIZE));
    EXPECT_EQ(row.get("sha256", "").as_string(), plume::sha256_hex(pack_bytes()));
    EXPECT_FALSE(row.get("size_label", "").as_string().empty());
    EXPECT_EQ(row.get("download_url", "")
                  .as_string()
                  .rfind("/api/games/dlc/resource-pack?game_key=marrowby&pack_key=high&grant=", 0),
              0u);
    EXPECT_EQ(row.get("description", "").as_string(), "Sharper art");
}

TEST_F(LocalServicePacks, RangeTable) {
    const std::string url = high_row().get("download_url", "").as_string();
    const std::string bytes = pack_bytes();
    const std::string size = std::to_string(PACK_SIZE);
    struct Case {
        const char* range;
        int status;
        size_t from;  // body = bytes[from..]
        const char* content_range;
    };
    const Case cases[] = {
        {"", 200, 0, ""},
        {"bytes=0-", 206, 0, "bytes 0-299999/300000"},
        {"bytes=123456-", 206, 123456, "bytes 123456-299999/300000"},
        {"bytes=299999-", 206, 299999, "bytes 299999-299999/300000"},
        {"bytes=300000-", 416, 0, "bytes */300000"},
        {"bytes=900000-", 416, 0, "bytes */300000"},
    };
    for (const Case& c : cases) {
        const auto r = fetch(url, c.range);
        EXPECT_EQ(r.status, c.status) << c.range;
        EXPECT_EQ(plume::http_header(r.headers, "Content-Range").value_or(""), c.content_range) << c.range;
        if (c.status == 416) continue;
        EXPECT_EQ(plume::http_header(r.headers, "Content-Length").value_or(""), std::to_string(PACK_SIZE - c.from))
            << c.range;
        EXPECT_TRUE(r.body == bytes.substr(c.from)) << c.range << " body of " << r.body.size();
    }
}

TEST_F(LocalServicePacks, BadGrantsAreRefused) {
    const std::string url = high_row().get("download_url", "").as_string();
    const std::string base = "/api/games/dlc/resource-pack?game_key=marrowby&pack_key=";
    const std::string grant = url.substr(url.find("&grant=") + 7);
    for (const std::string& bad : {base + "high&grant=forged", base + "high&grant=", base + "ultra&grant=" + grant}) {
        const auto r = fetch(bad, "");
        EXPECT_EQ(r.status, 403) << bad;
        EXPECT_EQ(ServiceCalls::record(r).get("error", "").as_string(), "invalid_grant") << bad;
    }
}

TEST_F(LocalServicePacks, MisbehavingGrantModes) {
    const std::string bytes = pack_bytes();
    struct Case {
        const char* mode;
        int status;
        size_t body_size;
        const char* content_range;
    };
    const Case cases[] = {
        {"extra_bytes", 206, PACK_SIZE - 1000 + 64, "bytes 1000-299999/300000"},
        {"ignore_range", 200, PACK_SIZE, ""},
        {"wrong_content_range", 206, PACK_SIZE - 1000, "bytes 1000-299999/300001"},
    };
    for (const Case& c : cases) {
        const std::string url = high_row().get("download_url", "").as_string();
        const std::string grant = url.substr(url.find("&grant=") + 7);
        ASSERT_EQ(admin("/_local/grant/mode", rec({{"grant", grant}, {"mode", c.mode}})).status, 200) << c.mode;
        const auto r = fetch(url, "bytes=1000-");
        EXPECT_EQ(r.status, c.status) << c.mode;
        EXPECT_EQ(r.body.size(), c.body_size) << c.mode;
        EXPECT_EQ(plume::http_header(r.headers, "Content-Range").value_or(""), c.content_range) << c.mode;
    }
    EXPECT_EQ(admin("/_local/grant/mode", rec({{"grant", "forged"}, {"mode", "stall"}})).status, 404);
    EXPECT_EQ(admin("/_local/grant/mode", rec({{"grant", "forged"}, {"mode", "explode"}})).status, 400);
}

TEST_F(LocalServicePacks, RowIsNotDownloadableWithoutItsFile) {
    ASSERT_TRUE(plume::remove_file(dir_->path() + "/packs/high-1.mbrp"));
    const Dictionary row = high_row();
    EXPECT_FALSE(row.get("downloadable", true).as_bool());
    EXPECT_EQ(row.get("download_url", "x").as_string(), "");
}

}  // namespace
