// A stand-in authority object under the kit's managed authority, for online tests: it opens an
// ENet host on the native port speaking the kit's wire (a "server_admission" record is the hello
// it hands to verify) and a plain TCP listener on the web port, answers each verdict with a
// "client_admission_result" and drops a rejected peer, unless --keep-peers, until SIGTERM or the
// managed authority ends the process.
//   kit_managed_demo [--keep-peers] [--max N]
// Everything else comes from the GAME_SERVER_* variables and the website environment
// (GAME_WEBSITE_ROOT, GAME_CA_FILE, GAME_CONNECT_TO), as ./run sets them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "kit/managed_authority.hpp"
#include "kit/wire.hpp"
#include "kit/wire_host.hpp"
#include "plume/format.hpp"
#include "plume/log.hpp"
#include "plume/main_loop.hpp"

namespace {

std::atomic<bool> stopping{false};

class DemoAuthority : public corvane::ManagedAuthorityServer {
public:
    ~DemoAuthority() override {
        if (web_fd_ >= 0) ::close(web_fd_);
    }

    bool start_server(int native_port, int web_port, const std::string& bind_address) override {
        if (host.listen(bind_address, native_port, 16, corvane::DEFAULT_MAX_PACKET_BYTES) != 0) return false;
        web_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (web_fd_ < 0) return false;
        const int yes = 1;
        ::setsockopt(web_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(web_port));
        if (::inet_pton(AF_INET, bind_address.c_str(), &addr.sin_addr) != 1) return false;
        return ::bind(web_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(web_fd_, 8) == 0;
    }

    static std::string key_of(uint32_t peer_id) { return "enet:" + std::to_string(peer_id); }
    static uint32_t peer_of(const std::string& key) {
        return static_cast<uint32_t>(std::strtoul(key.c_str() + key.find(':') + 1, nullptr, 10));
    }

    corvane::WireHost host;

private:
    int web_fd_ = -1;
};

void say(const std::string& line) {
    plume::print("KIT_MANAGED_DEMO | " + line);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    bool keep_peers = false;
    int64_t maximum = 4;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--keep-peers") keep_peers = true;
        else if (flag == "--max" && i + 1 < argc) maximum = std::atoll(argv[++i]);
    }

    plume::SceneTree tree;
    auto managed = std::make_shared<corvane::CorvaneManagedAuthority>();
    managed->set_name("Managed");
    tree.root()->add_child(managed);
    auto authority = std::make_shared<DemoAuthority>();

    managed->connect("accepted", [&](const plume::Array& args) {
        const std::string key = args[0].as_string();
        plume::Dictionary result = args[1].as_dictionary();
        result.set("ok", true);
        authority->host.send(DemoAuthority::peer_of(key), corvane::WireCall::client_admission_result,
                             corvane::encode_packet(corvane::WireCall::client_admission_result, result));
        say("accepted | peer=" + key);
    });
    managed->connect("rejected", [&](const plume::Array& args) {
        const std::string key = args[0].as_string();
        plume::Dictionary result;
        result.set("ok", false);
        result.set("reason", args[1].as_string());
        const uint32_t peer = DemoAuthority::peer_of(key);
        authority->host.send(peer, corvane::WireCall::client_admission_result,
                             corvane::encode_packet(corvane::WireCall::client_admission_result, result));
        say("rejected | peer=" + key);
        if (!keep_peers) authority->host.drop(peer);
    });

    if (!managed->start(authority, "marrowby", "marrowby-v1", maximum)) return 1;
    say(plume::fmt("listening | port=%d", authority->host.port()));
    ::signal(SIGTERM, [](int) { stopping = true; });

    const corvane::WireHost::Events events{
        [](uint32_t) {}, [&](uint32_t peer_id) { managed->forget(DemoAuthority::key_of(peer_id)); },
        [&](uint32_t peer_id, const corvane::DecodedPacket& packet) {
            if (packet.call == corvane::WireCall::server_admission)
                managed->verify(DemoAuthority::key_of(peer_id), packet.record);
        },
        nullptr,  // packets come decoded
    };
    using clock = std::chrono::steady_clock;
    auto last = clock::now();
    while (!stopping && !tree.is_quitting()) {
        authority->host.service(events);
        const auto now = clock::now();
        tree.step(std::chrono::duration<double>(now - last).count());
        last = now;
        authority->host.flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const int code = tree.is_quitting() ? tree.exit_code() : 0;
    tree.finish();
    return code;
}
