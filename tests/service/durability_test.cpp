#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "service/service_fixture.hpp"

using namespace marrowby::testing;
using plume::Dictionary;

namespace {

class LocalServiceDurability : public LocalServiceSuite {};

// Uploads from several accounts at once; the process is killed while they run. After a restart
// each account's cloud save is at least the last revision it was answered ok for.
TEST_F(LocalServiceDurability, KilledDuringUploadsKeepsEveryAnsweredRevision) {
    constexpr int ACCOUNTS = 4;
    std::vector<std::string> tokens;
    for (int i = 0; i < ACCOUNTS; ++i) tokens.push_back(link_account("durable" + std::to_string(i)));
    for (const std::string& t : tokens) ASSERT_FALSE(t.empty());

    plume::HttpClient client(service_->client_settings());
    std::vector<int64_t> answered(ACCOUNTS, 0);
    int ok_count = 0;
    bool killed = false;
    std::vector<int> again;  // accounts whose upload ended, sent again after the frame
    std::function<void(int)> send = [&](int account) {
        Dictionary body;
        body.set("game_key", "marrowby");
        body.set("known_revision", answered[size_t(account)]);
        Dictionary save;
        save.set("revision_hint", answered[size_t(account)] + 1);
        save.set("padding", std::string(30000, 'd'));
        body.set("save", save);
        plume::HttpRequest request;
        request.method = "POST";
        request.url = "https://marrowby.test/api/games/save/upload";
        request.headers = {{"Content-Type", "application/json"},
                           {"Authorization", "Bearer " + tokens[size_t(account)]}};
        request.body = plume::json_write(body);
        request.timeout_ms = 5000;
        client.request(std::move(request), [&, account](const plume::HttpResponse& r) {
            if (r.status == 200) {
                const Dictionary reply = ServiceCalls::record(r);
                answered[size_t(account)] = reply.get("revision", 0).as_int();
                ++ok_count;
            }
            again.push_back(account);
        });
    };
    for (int i = 0; i < ACCOUNTS; ++i) send(i);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (client.in_flight() > 0 && std::chrono::steady_clock::now() < deadline) {
        client.service_frame();
        std::vector<int> next;
        next.swap(again);
        if (!killed) {
            for (int account : next) send(account);
        }
        if (!killed && ok_count >= 60) {
            service_->kill_now();
            killed = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(killed);
    ASSERT_EQ(client.in_flight(), 0u);

    ASSERT_TRUE(service_->start());
    ServiceCalls after(service_->client_settings());
    for (int i = 0; i < ACCOUNTS; ++i) {
        const Dictionary cloud = ServiceCalls::record(
            after.post("/api/games/save/download", rec({{"game_key", "marrowby"}}), tokens[size_t(i)]));
        EXPECT_TRUE(cloud.get("ok", false).as_bool());
        EXPECT_GE(cloud.get("revision", 0).as_int(), answered[size_t(i)]) << "account " << i;
        EXPECT_GT(answered[size_t(i)], 0) << "account " << i;
        EXPECT_EQ(cloud.get("save", Dictionary()).as_dictionary().get("revision_hint", 0).as_int(),
                  cloud.get("revision", -1).as_int())
            << "account " << i;
    }
}

}  // namespace
