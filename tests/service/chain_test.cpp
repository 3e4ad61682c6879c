/*
 * Follows one lobby through the local service from creation to a game server's claims and back,
 * with a separate process standing in for that server. HeartbeatSender starts the process, and the
 * test waits until the service lists it as online before two players join and ask for allocations.
 * Each allocation carries a ticket that is consumed in the server's name to obtain claims. Later
 * steps reuse the guest's allocation id and token, and stopping the process at the end must take
 * the server offline.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "plume/files.hpp"
#include "service/realtime_fixture.hpp"

extern char** environ;

using namespace marrowby::testing;
using plume::Array;
using plume::Dictionary;

namespace {

// The stand-in game server, its output in a file the test shows when it fails; ended by its id.
class HeartbeatSender {
public:
    HeartbeatSender(const std::vector<std::string>& args, std::string log) : log_(std::move(log)) {
        std::vector<std::string> argv = {MARROWBY_HEARTBEAT_SENDER};
        argv.insert(argv.end(), args.begin(), args.end());
        // posix_spawn needs an array of pointers that ends in null. The pointers refer to the
        // strings in argv, so argv must not change after this loop.
        std::vector<char*> raw;
        for (auto& a : argv) raw.push_back(a.data());
        raw.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Opens the log as the child's stdout, then points stderr at it. The order matters:
        // duplicated first, stderr would go to the inherited stdout.
        posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        // The first argument is used as a path, without a search through PATH. On failure pid_
        // becomes -1, so stop() has nothing to signal.
        if (posix_spawn(&pid_, raw[0], &actions, nullptr, raw.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~HeartbeatSender() { stop(); }
    // SIGTERM, then SIGKILL after 10 s; its exit code (-1 when killed).
    int stop() {
        // Needed because kill() with -1 addresses all processes it may signal, not one child. pid_
        // returns to -1 once the child is collected, so the destructor does nothing after an
        // explicit stop.
        if (pid_ <= 0) return -1;
        ::kill(pid_, SIGTERM);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // With WNOHANG the call returns 0 while the child runs, which keeps the deadline in force.
        // The wait after SIGKILL blocks, so no zombie is left behind.
        while (::waitpid(pid_, &status, WNOHANG) != pid_) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                pid_ = -1;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = -1;
        // A child ended by a signal has no exit code and gives -1, so a result of 0 requires the
        // process to handle SIGTERM and exit by itself.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string log() const { return plume::read_text_file(log_).value_or(""); }

private:
    std::string log_;
    pid_t pid_ = -1;
};

class LocalServiceChain : public RealtimeSuite {
protected:
    // An unlisted server gives an empty dictionary, whose status reads as an empty string, so
    // callers can poll before the first heartbeat has arrived.
    Dictionary server_row(const std::string& id) {
        const Array rows =
            ServiceCalls::record(admin("/_local/realtime/servers", Dictionary())).get("servers", Array()).as_array();
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].as_dictionary().get("server_id", "").as_string() == id) return rows[i].as_dictionary();
        }
        return Dictionary();
    }
    plume::HttpResponse lobby_call(const std::string& token, const std::string& sub, const Dictionary& body) {
        return calls_->post("/api/games/marrowby-native/lobbies" + sub, body, token);
    }
};

TEST_F(LocalServiceChain, LobbyToServerToClaimsAndBack) {
    HeartbeatSender sender({"--port", std::to_string(service_->port()), "--ca", test_ca_dir() + "/ca.pem",
                            "--secret-file", dir_->file("realtime.secret"), "--server-id", "srv-chain", "--endpoint",
                            "enet://127.0.0.1:27015", "--interval-ms", "200"},
                           dir_->file("sender.log"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // Ends on success or after 15 s; the assertion below tells the two apart and shows the
    // sender's log.
    while (server_row("srv-chain").get("status", "").as_string() != "online" &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(server_row("srv-chain").get("status", "").as_string(), "online") << sender.log();

    const std::string host = link_account("chain_host");
    const std::string guest = link_account("chain_guest");
    const Dictionary lobby =
        ServiceCalls::record(lobby_call(host, "/create", rec({{"visibility", "code"}, {"max_players", 4}})))
            .get("lobby", Dictionary())
            .as_dictionary();
    const std::string lobby_id = lobby.get("lobby_id", "").as_string();
    ASSERT_EQ(lobby_call(guest, "/join", rec({{"room_code", lobby.get("code", "")}})).status, 200);

    const auto host_reply = allocate(host, lobby_id);
    ASSERT_EQ(host_reply.status, 200) << host_reply.body << sender.log();
    const Dictionary host_alloc = ServiceCalls::record(host_reply);
    const Dictionary guest_alloc = ServiceCalls::record(allocate(guest, lobby_id));
    const auto endpoint = [](const Dictionary& a) {
        return a.get("server", Dictionary()).as_dictionary().get("endpoint", "").as_string();
    };
    EXPECT_EQ(endpoint(host_alloc), "enet://127.0.0.1:27015");
    EXPECT_EQ(endpoint(guest_alloc), endpoint(host_alloc));

    const Dictionary host_claims = ServiceCalls::record(consume(host_alloc, "srv-chain"));
    const Dictionary guest_claims = ServiceCalls::record(consume(guest_alloc, "srv-chain"));
    const auto permissions = [](const Dictionary& c) { return plume::json_write(c.get("permissions", Array())); };
    EXPECT_NE(permissions(host_claims).find("marrowby:host"), std::string::npos);
    EXPECT_NE(permissions(host_claims).find("marrowby:start"), std::string::npos);
    // The guest gets the play permission but neither host nor start, which the lobby's creator
    // has.
    EXPECT_EQ(permissions(guest_claims).find("marrowby:host"), std::string::npos);
    EXPECT_EQ(permissions(guest_claims).find("marrowby:start"), std::string::npos);
    EXPECT_NE(permissions(guest_claims).find("marrowby:play"), std::string::npos);
    const Dictionary host_context = host_claims.get("context", Dictionary()).as_dictionary();
    const Dictionary guest_context = guest_claims.get("context", Dictionary()).as_dictionary();
    EXPECT_EQ(host_context.get("room_code", "").as_string(), lobby.get("code", "x").as_string());
    // The defaults x and y differ from the empty string on the other side, so an absent room code
    // cannot match.
    EXPECT_EQ(guest_context.get("room_code", "").as_string(), host_context.get("room_code", "y").as_string());
    EXPECT_EQ(guest_context.get("host_account_id", 0).as_int(), host_claims.get("account_id", -1).as_int());
    EXPECT_EQ(guest_claims.get("allocation_id", "").as_string(), guest_alloc.get("allocation_id", "x").as_string());

    EXPECT_EQ(error_of(consume(guest_alloc, "srv-chain")), "ticket_already_used");

    // The guest drops and comes back on the same allocation.
    const std::string guest_id = guest_alloc.get("allocation_id", "").as_string();
    const std::string guest_proof = guest_alloc.get("allocation_token", "").as_string();
    ASSERT_EQ(
        signed_post("/api/games/realtime/server/session/disconnected", rec({{"allocation_id", guest_id}}), "srv-chain")
            .status,
        200);
    // Passing the old id and token asks for the same allocation again. The reply must keep the id
    // and endpoint but carry a fresh ticket, since the first one is spent.
    const Dictionary resumed =
        ServiceCalls::record(allocate(guest, lobby_id, "marrowby-v1", "default", guest_id, guest_proof));
    EXPECT_EQ(resumed.get("allocation_id", "").as_string(), guest_id);
    EXPECT_EQ(endpoint(resumed), endpoint(host_alloc));
    EXPECT_EQ(consume(resumed, "srv-chain").status, 200);

    // Fetches another ticket and leaves it unused, so the refusal after the release comes from the
    // released allocation and not from a ticket consumed before.
    const Dictionary again =
        ServiceCalls::record(allocate(guest, lobby_id, "marrowby-v1", "default", guest_id, guest_proof));
    ASSERT_EQ(calls_
                  ->post("/api/games/realtime/allocation/release",
                         rec({{"allocation_id", guest_id}, {"allocation_token", guest_proof}}), guest)
                  .status,
              200);
    EXPECT_NE(consume(again, "srv-chain").status, 200);

    EXPECT_EQ(sender.stop(), 0) << sender.log();
    // Read once without polling: stop() has waited for the process to end, so the service must
    // know by then that the server is gone.
    EXPECT_EQ(server_row("srv-chain").get("status", "").as_string(), "offline");
}

}  // namespace
