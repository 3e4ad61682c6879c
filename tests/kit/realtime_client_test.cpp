// The realtime client: its pure parts as tables, then one scenario suite over real processes (the
// local service, kit_echo_server registered through its heartbeats, a paired account with a lobby
// in the service's native store). The back-offs run on a test clock: no test sleeps through them.
#include <gtest/gtest.h>
#include <signal.h>

#include "kit/kit_fixture.hpp"
#include <chrono>
#include <thread>

#include "kit/host_resolver.hpp"
#include "kit/multiplayer.hpp"
#include "support/child_process.hpp"

namespace marrowby::testing {
namespace {

using corvane::CorvaneMultiplayer;
using corvane::WireCall;
using plume::Dictionary;

// One emission as the test saw it. Name and arguments of different signals share one vector, so
// their order across signals can be checked as well as their content.
struct Signal {
    std::string name;
    plume::Array args;
    // A missing argument reads as an empty string, so a signal with too few arguments fails the
    // comparison instead of reading past the array.
    std::string text(size_t i = 0) const { return i < args.size() ? args[i].as_text() : std::string(); }
};

TEST(KitRealtimeClient, EndpointParsing) {
    struct Row {
        const char* endpoint;
        bool ok;
        const char* host;
        int port;
    };
    // The port rows sit on both sides of each limit: 1 and 65535 pass, 0 and 65536 do not. Blanks
    // around the endpoint are dropped, the brackets of an IPv6 host stay part of the host, and a
    // scheme other than enet or udp is refused.
    const Row rows[] = {
        {"enet://127.0.0.1:7777", true, "127.0.0.1", 7777},
        {"  udp://10.0.0.2:65535 \n", true, "10.0.0.2", 65535},
        {"enet://[::1]:7777", true, "[::1]", 7777},  // parsed as text; this build dials IPv4 only
        {"enet://[2001:db8::5]:1", true, "[2001:db8::5]", 1},
        {"enet://127.0.0.1", false, "", 0},
        {"enet://127.0.0.1:", false, "", 0},
        {"enet://:7777", false, "", 0},
        {"enet://127.0.0.1:0", false, "", 0},
        {"enet://127.0.0.1:65536", false, "", 0},
        {"enet://127.0.0.1:77a", false, "", 0},
        {"wss://127.0.0.1:7777", false, "", 0},
        {"", false, "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.endpoint);
        const auto e = corvane::parse_realtime_endpoint(row.endpoint);
        // Fatal on a mismatch, because the checks below read through the optional. A refused row
        // has no host or port to compare, so its last two columns are only fillers.
        ASSERT_EQ(e.has_value(), row.ok);
        if (!e) continue;
        EXPECT_EQ(e->host, row.host);
        EXPECT_EQ(e->port, row.port);
    }
}

// A client admitted by hand (no transport): what the wire hands it goes through receive().
class KitRealtimeClientAlone : public ::testing::Test {
protected:
    void SetUp() override {
        // The client gets the test clock at construction, so its idea of time moves only when a
        // test advances that clock.
        client = std::make_shared<CorvaneMultiplayer>(plume::HttpSettings(), clock);
        client->set_name("Network");
        tree.root()->add_child(client);
    }
    plume::SceneTree tree;
    std::shared_ptr<plume::TestClock> clock = std::make_shared<plume::TestClock>();
    std::shared_ptr<CorvaneMultiplayer> client;
};

TEST_F(KitRealtimeClientAlone, ConfigureRulesAndEmptyLobbyId) {
    std::vector<Signal> seen;
    client->connect("connection_state_changed", [&](const plume::Array& a) { seen.push_back({"state", a}); });
    // Each value here is one that configure() has to change or is known to keep: mixed case,
    // blanks, a stray character, a trailing slash, and rates and a size outside their ranges.
    client->configure(Dictionary{{"environment", "LIVE"},
                                 {"game_key", " Marrow*by "},
                                 {"protocol_version", "Marrowby-V1"},
                                 {"api_base_url", "https://marrowby.test/"},
                                 {"preferred_region", "..."},
                                 {"tick_rate", 500},
                                 {"snapshot_rate", 900},
                                 {"max_packet_bytes", 100}});
    EXPECT_EQ(client->environment(), "live");
    // The key is trimmed, lowercased and stripped of the asterisk, so " Marrow*by " becomes
    // "marrowby". The protocol version below keeps its capitals.
    EXPECT_EQ(client->game_key(), "marrowby");
    EXPECT_EQ(client->protocol_version(), "Marrowby-V1");
    EXPECT_EQ(client->api_base_url(), "https://marrowby.test");
    EXPECT_EQ(client->preferred_region(), "...");
    EXPECT_EQ(client->ticket_client()->preferred_region(), "...");
    // Both rates are cut to 240, from 500 and 900, while the packet size is raised from 100 to its
    // lower bound of 4096.
    EXPECT_EQ(client->tick_rate(), 240);
    EXPECT_EQ(client->snapshot_rate(), 240);
    EXPECT_EQ(client->max_packet_bytes(), 4096);
    // An absent size goes back to its default, not the current value; others keep theirs.
    client->configure(Dictionary{{"environment", "staging"}, {"preferred_region", "!!"}});
    // An environment the client does not know, here "staging", falls back to "sandbox" and does
    // not keep the earlier "live".
    EXPECT_EQ(client->environment(), "sandbox");
    EXPECT_EQ(client->max_packet_bytes(), 65536);
    EXPECT_EQ(client->tick_rate(), 240);
    // "!!" has no character that survives cleaning. The client then reports an empty region, while
    // its ticket client falls back to "default", so the two may differ after the same configure()
    // call.
    EXPECT_EQ(client->preferred_region(), "");
    EXPECT_EQ(client->ticket_client()->preferred_region(), "default");

    // With no lobby id given and none remembered, the call returns 31 before it reports any state,
    // which is why no signal has been seen yet.
    EXPECT_EQ(client->allocate_and_connect(""), 31);
    EXPECT_TRUE(seen.empty());
    // Before admission an input gets no sequence number: the call returns -1 and the sent counter
    // stays at 0.
    EXPECT_EQ(client->send_input(Dictionary{{"kind", "player_state"}}), -1);
    EXPECT_EQ(client->metrics().sent_packets, 0);
    EXPECT_FALSE(client->send_reliable_event(Dictionary{{"type", "x"}}));
    // Not configured: the allocation client refuses, "allocating" was still reported.
    EXPECT_EQ(client->allocate_and_connect("lobby-1"), 3);
    // The refused call before this one still stored "lobby-1", so an empty id now means that
    // lobby. The result is therefore 3, the refusal of the allocation client, and no longer 31.
    EXPECT_EQ(client->allocate_and_connect(""), 3);
    // One "allocating" from each of the two calls that got past the lobby id check; the first
    // call, which returned 31, added none.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(client->last_lobby_id(), "lobby-1");
}

TEST_F(KitRealtimeClientAlone, StatePacketsBeforeAdmissionAreDroppedAndInterpolationOfAnEmptyBuffer) {
    // A snapshot handed to receive() counts only after admission. This client was never admitted,
    // so the buffer stays empty.
    client->receive(WireCall::client_snapshot, Dictionary{{"state_sequence", 1}, {"server_time_ms", 1000}});
    EXPECT_EQ(client->buffered_snapshots(), 0u);
    // The pair has all its keys even when there is nothing to interpolate: two empty dictionaries
    // and an alpha of 0.0, so a caller can read it without checking the buffer first.
    const Dictionary pair = client->interpolation_pair(1250);
    EXPECT_TRUE(pair.get("older").as_dictionary().empty());
    EXPECT_TRUE(pair.get("newer").as_dictionary().empty());
    EXPECT_EQ(pair.get("alpha"), plume::Variant(0.0));
}

// The real chain around one client.
class KitRealtimeClientLive : public KitServiceSuite {
protected:
    // The order matters. The service must be up before the echo server can send it heartbeats, and
    // the server must be registered before a test asks for an allocation. The signals are
    // connected before configure(), so nothing the client reports is missed.
    void SetUp() override {
        KitServiceSuite::SetUp();
        // Kept for the whole test, so a restarted server comes back on the port that the client's
        // allocation already names.
        udp_ = free_udp_port();
        start_echo("echo.log");
        // Static, so that tests run in the same process link accounts with different names:
        // rt_host_1, then rt_host_2.
        static int accounts = 0;
        token_ = link_account("rt_host_" + std::to_string(++accounts));
        // Every missing level of the reply falls back to something empty, so a refused or
        // malformed reply ends as an empty lobby id, which the assertion below catches.
        lobby_id_ = ServiceCalls::record(calls_->post("/api/games/marrowby-native/lobbies/create",
                                                      rec({{"visibility", "code"}, {"max_players", 4}}), token_))
                        .get("lobby", Dictionary())
                        .as_dictionary()
                        .get_string("lobby_id");
        ASSERT_FALSE(lobby_id_.empty());
        client_ = std::make_shared<CorvaneMultiplayer>(service_->client_settings(), clock_);
        client_->set_name("Network");
        tree_.root()->add_child(client_);
        for (const char* name :
             {"connection_state_changed", "admission_state_changed", "network_metrics_changed", "allocation_received",
              "authoritative_snapshot_received", "authoritative_delta_received", "reliable_event_received",
              "reconciliation_requested"}) {
            const std::string n = name;
            // The name is captured by value, because the local string is gone after this turn of
            // the loop while the handler lives on. All handlers append to the same vector, so its
            // size at any moment can serve as a mark for "from here on".
            client_->connect(n, [this, n](const plume::Array& args) { signals_.push_back({n, args}); });
        }
        client_->configure(Dictionary{{"environment", "sandbox"},
                                      {"game_key", "marrowby"},
                                      {"protocol_version", "marrowby-v1"},
                                      {"api_base_url", "https://marrowby.test"},
                                      {"account_token", token_},
                                      {"preferred_region", "default"},
                                      {"tick_rate", 60},
                                      {"snapshot_rate", 20},
                                      {"reconnect_enabled", true}});
    }
    // Runs after a failed test too. Status 0 lifts an admission failure that a test may have left
    // switched on, and the client is disconnected while the service is still there.
    void TearDown() override {
        admin("/_local/fail", rec({{"family", "admission"}, {"status", 0}}));
        client_->disconnect_from_server(false);
        KitServiceSuite::TearDown();
    }
    // The child process uses the same site name as the client. The last entry sends connections
    // for port 443 of that name to the service's port on the loopback address, and the test CA
    // file lets the certificate be checked.
    std::vector<std::string> website_env() const {
        return {"GAME_WEBSITE_ROOT=https://marrowby.test", "GAME_CA_FILE=" + test_ca_dir() + "/ca.pem",
                "GAME_CONNECT_TO=marrowby.test:443:127.0.0.1:" + std::to_string(service_->port())};
    }
    // Comes back only after the log shows an accepted heartbeat, so the service can hand this
    // server out from then on. An empty endpoint leaves the option out and the server registers
    // its own default.
    void start_echo(const std::string& log, const std::string& endpoint = "") {
        std::vector<std::string> args{"--port", std::to_string(udp_), "--secret-file", dir_->file("realtime.secret")};
        if (!endpoint.empty()) args.insert(args.end(), {"--endpoint", endpoint});
        echo_ = std::make_unique<ChildProcess>(MARROWBY_KIT_ECHO_SERVER, args, dir_->file(log), website_env());
        ASSERT_TRUE(echo_->wait_for_output("heartbeat_ok")) << echo_->log();
    }
    // The same server registered under another endpoint.
    void reregister_echo(const std::string& endpoint) {
        ::kill(echo_->pid(), SIGKILL);
        // The old process is killed and dropped before the next one starts, because both use the
        // same UDP port.
        echo_.reset();
        // Each new registration writes a log of its own, echo-1.log and then echo-2.log, apart
        // from the echo.log of the first start.
        start_echo("echo-" + std::to_string(++echo_starts_) + ".log", endpoint);
    }
    // Killed outright and started again on the same port at once.
    void restart_echo() {
        ::kill(echo_->pid(), SIGKILL);
        echo_.reset();
        start_echo("echo-again.log");
    }

    // Returns copies in the order of arrival, so a result stays valid while later frames add to
    // the recorded signals.
    std::vector<Signal> of(const std::string& name) const {
        std::vector<Signal> out;
        for (const auto& s : signals_)
            if (s.name == name) out.push_back(s);
        return out;
    }
    // Looks only at signals recorded at or after the given index. Tests take signals_.size()
    // before an action and pass it here, so that a state reached earlier does not count as the
    // result of that action.
    bool has_state(const std::string& state, size_t from = 0) const {
        for (size_t i = from; i < signals_.size(); ++i)
            if (signals_[i].name == "connection_state_changed" && signals_[i].text() == state) return true;
        return false;
    }
    // By default the frames carry no time: they let network traffic and replies through but do not
    // move timers fed by the frame length. The time-out is in milliseconds, and reaching it
    // returns false.
    bool frames_until(const std::function<bool()>& done, int timeout_ms = 15000, double delta = 0.0) {
        return step_until(tree_, done, delta, timeout_ms);
    }
    bool until_state(const std::string& state, size_t from, int timeout_ms = 15000) {
        return frames_until([&] { return has_state(state, from); }, timeout_ms);
    }
    // Moves the test clock to the next attempt and lets it start.
    void next_attempt() {
        // An attempt that is already due, or none planned at all, fails here, since the wait would
        // not be positive.
        const int64_t wait = client_->reconnect_next_at_ms() - clock_->monotonic_ms();
        ASSERT_GT(wait, 0);
        // The clock lands exactly on the due time. No frame is run here; the attempt starts in the
        // next frame the caller steps, so a mark taken right after this call still comes before
        // its signals.
        clock_->advance_ms(wait);
    }
    // The mark is taken before the call, so a "ready" from an earlier session cannot satisfy the
    // wait. A call that is refused at once returns false without running any frames.
    bool admitted_now() {
        const size_t from = signals_.size();
        return client_->allocate_and_connect(lobby_id_) == 0 && until_state("ready", from);
    }
    // Reads the service's own list of allocations and not the client's view, so a test can check
    // what was really stored. An unknown id gives an empty dictionary.
    plume::Dictionary allocation_row(const std::string& allocation_id) {
        const auto rows = ServiceCalls::record(admin("/_local/realtime/allocations", Dictionary()))
                              .get("allocations", plume::Array());
        for (const plume::Variant& row : rows.as_array())
            if (row.as_dictionary().get_string("allocation_id") == allocation_id) return row.as_dictionary();
        return Dictionary();
    }
    // Used in failure messages, where the server may have been dropped and not yet started again.
    std::string log() const { return echo_ ? echo_->log() : std::string(); }

    int udp_ = 0;
    // Counts only the starts that register another endpoint, to number their logs.
    int echo_starts_ = 0;
    std::unique_ptr<ChildProcess> echo_;
    std::string token_, lobby_id_;
    std::shared_ptr<CorvaneMultiplayer> client_;
    std::vector<Signal> signals_;
};

TEST_F(KitRealtimeClientLive, AllocatesConnectsIsAdmittedEchoesAndStreamsInOrder) {
    // Refused before admission and not numbered either: the first input accepted further down gets
    // the number 1.
    EXPECT_EQ(client_->send_input(Dictionary{{"kind", "player_state"}}), -1);
    ASSERT_TRUE(admitted_now()) << log();
    std::vector<std::string> states;
    for (const auto& s : of("connection_state_changed")) states.push_back(s.text() + "|" + s.text(1));
    // The second argument changes its meaning on the way: it is the region until the transport is
    // up, and the lobby id from then on.
    EXPECT_EQ(states, (std::vector<std::string>{"allocating|default", "connecting|default",
                                                "transport_connected|" + lobby_id_, "ready|" + lobby_id_}));
    const std::string allocation_id = client_->allocation().get_string("allocation_id");
    std::vector<std::string> admission;
    for (const auto& s : of("admission_state_changed")) admission.push_back(s.text() + "|" + s.text(1));
    EXPECT_EQ(admission, (std::vector<std::string>{"verifying|" + allocation_id, "accepted|" + allocation_id}));
    ASSERT_EQ(of("allocation_received").size(), 1u);
    EXPECT_TRUE(client_->is_ready_for_gameplay());

    ASSERT_TRUE(client_->send_reliable_event(Dictionary{{"type", "hello"}, {"n", 3}}));
    EXPECT_EQ(client_->send_input(Dictionary{{"kind", "player_state"}}), 1);
    // Over the size limit: numbered and counted, not sent.
    EXPECT_EQ(client_->send_input(Dictionary{{"pad", std::string(70000, 'x')}}), 2);
    // Only the two inputs are in this count; the reliable event sent before them is not.
    EXPECT_EQ(client_->metrics().sent_packets, 2);
    EXPECT_FALSE(client_->send_reliable_event(Dictionary{{"pad", std::string(70000, 'x')}}));
    // These frames carry 0.05 s each, because pings leave on frame time and a loop of zero-length
    // frames would never see a pong.
    ASSERT_TRUE(frames_until(
        [&] {
            return !of("reliable_event_received").empty() && of("authoritative_snapshot_received").size() >= 2 &&
                   of("authoritative_delta_received").size() >= 5 && client_->metrics().ping_received_packets >= 1;
        },
        15000, 0.05))
        << log();
    EXPECT_EQ(of("reliable_event_received")[0].args[0], plume::Variant(Dictionary{{"type", "hello"}, {"n", 3}}));
    // Sequences may repeat but must not go back. Starting at -1 lets the first packet pass
    // whatever its number is.
    int64_t last = -1;
    for (const auto& s : signals_) {
        if (s.name != "authoritative_snapshot_received" && s.name != "authoritative_delta_received") continue;
        const int64_t seq = s.args[0].as_dictionary().get_int("state_sequence");
        EXPECT_GE(seq, last);
        last = seq;
    }
    // The echo server acknowledges no input: no reconciliation asked for.
    EXPECT_TRUE(of("reconciliation_requested").empty());
    EXPECT_GE(client_->metrics().ping_ms, 0.0);

    // Freshness and the buffer, fed straight in on the live client.
    const int64_t high = 1'000'000'000;
    client_->receive(WireCall::client_snapshot,
                     Dictionary{{"state_sequence", high + 9}, {"server_time_ms", high}, {"ack_input_sequence", 1}});
    const size_t buffered = client_->buffered_snapshots();
    // 7 after 9 is older than the newest sequence seen, so the packet is dropped and the buffer
    // does not change.
    client_->receive(WireCall::client_snapshot, Dictionary{{"state_sequence", high + 7}});
    EXPECT_EQ(client_->buffered_snapshots(), buffered);
    // An equal sequence still counts as fresh. The buffer grows by one, or stays at its limit of
    // 64 if it was already full.
    client_->receive(WireCall::client_snapshot, Dictionary{{"state_sequence", high + 9}});
    EXPECT_EQ(client_->buffered_snapshots(), std::min<size_t>(buffered + 1, 64));
    // Of the packets fed in, only the first carried an acknowledged input, so there is one
    // request, and its second argument is that input's number.
    ASSERT_EQ(of("reconciliation_requested").size(), 1u);
    EXPECT_EQ(of("reconciliation_requested")[0].args[1].as_int(), 1);
    // A packet without a sequence is always fresh.
    const size_t deltas = of("authoritative_delta_received").size();
    client_->receive(WireCall::client_delta, Dictionary{{"packet_sequence", -1}});
    // No frame is needed between the call and the check: receive() emits the signal before it
    // returns.
    EXPECT_EQ(of("authoritative_delta_received").size(), deltas + 1);
}

// The allocation names its server's host as the server registered it: a name is looked up off
// the frame, then dialled; one that does not resolve is a peer that could not be created.
TEST_F(KitRealtimeClientLive, HostNamesAreResolvedOffTheFrame) {
    reregister_echo("enet://localhost:" + std::to_string(udp_));
    const size_t from = signals_.size();
    ASSERT_EQ(client_->allocate_and_connect(lobby_id_), 0);
    bool resolved_apart = false;
    ASSERT_TRUE(frames_until([&] {
        // A lookup may be over after a few frames, so its state is sampled in each frame and
        // remembered. Asking only after "ready" would find it finished.
        resolved_apart = resolved_apart || client_->resolving();
        return has_state("ready", from);
    })) << log();
    EXPECT_TRUE(resolved_apart);

    // The .invalid top-level domain is reserved and does not resolve, so the failure does not
    // depend on the network the test runs in.
    reregister_echo("enet://no-such-host.invalid:" + std::to_string(udp_));
    client_->disconnect_from_server(true);
    // Whatever call the disconnect left running has to end first, so that the next allocation
    // starts on an idle ticket client.
    ASSERT_TRUE(frames_until([&] { return !client_->ticket_client()->busy(); }));
    const size_t again = signals_.size();
    ASSERT_EQ(client_->allocate_and_connect(lobby_id_), 0);
    ASSERT_TRUE(until_state("reconnecting", again)) << log();
    EXPECT_EQ(of("connection_state_changed").back().text(1), "enet_create_client_2 // attempt 1");
    EXPECT_FALSE(client_->resolving());
}

// A server that stops answering is noticed by the silence of the admitted link, and one that
// never answers the handshake by its deadline, both on the client's clock.
TEST_F(KitRealtimeClientLive, SilenceAndAnUnansweredHandshakeEndTheLink) {
    ASSERT_TRUE(admitted_now()) << log();
    // A stopped process keeps its socket, so the client gets no error and no answer, only silence.
    // A killed one would test something else.
    ASSERT_EQ(::kill(echo_->pid(), SIGSTOP), 0);
    // What the server sent before it stopped is read first, so the silence counts from here.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    tree_.step(0.0);
    const size_t from = signals_.size();
    // Two steps around the limit: the first stops 1000 ms short of it and must change nothing, the
    // second adds 1001 ms and goes over it by one.
    clock_->advance_ms(CorvaneMultiplayer::SERVER_SILENCE_MS - 1000);
    tree_.step(0.0);
    EXPECT_FALSE(has_state("reconnecting", from));
    clock_->advance_ms(1001);
    tree_.step(0.0);
    ASSERT_TRUE(has_state("reconnecting", from));
    EXPECT_EQ(of("connection_state_changed").back().text(1), "server_silent // attempt 1");
    EXPECT_EQ(of("admission_state_changed").back().text(), "interrupted");
    ASSERT_EQ(::kill(echo_->pid(), SIGCONT), 0);

    // Registered on a port nobody listens on.
    reregister_echo("enet://127.0.0.1:" + std::to_string(free_udp_port()));
    client_->disconnect_from_server(false);
    ASSERT_TRUE(frames_until([&] { return !client_->ticket_client()->busy(); }));
    const size_t again = signals_.size();
    ASSERT_EQ(client_->allocate_and_connect(lobby_id_), 0);
    // The clock may move only after "connecting" has been reported. Moved earlier, the jump would
    // come before the handshake began and its deadline would still lie ahead.
    ASSERT_TRUE(until_state("connecting", again)) << log();
    clock_->advance_ms(CorvaneMultiplayer::CONNECT_DEADLINE_MS + 1);
    ASSERT_TRUE(until_state("reconnecting", again)) << log();
    EXPECT_EQ(of("connection_state_changed").back().text(1), "connection_failed // attempt 1");
}

TEST(KitHostResolver, LiteralsAtOnceNamesOnAWorker) {
    using corvane::HostResolver;
    struct Row {
        const char* host;
        bool ok;
        const char* address;
    };
    // An address literal, a name that resolves, one that does not, an empty host and an IPv6
    // literal. The last is refused because only IPv4 addresses are given out.
    for (const Row& row : {Row{"127.0.0.1", true, "127.0.0.1"}, Row{"localhost", true, "127.0.0.1"},
                           Row{"no-such-host.invalid", false, ""}, Row{"", false, ""}, Row{"::1", false, ""}}) {
        SCOPED_TRACE(row.host);
        HostResolver resolver;
        resolver.start(row.host);
        std::optional<HostResolver::Answer> answer;
        // Real time and not the test clock, because a name is looked up on a worker thread that
        // runs in real time. The limit keeps a hanging lookup from blocking the test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!(answer = resolver.poll()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->ok, row.ok) << answer->error;
        EXPECT_EQ(answer->address, row.address);
        EXPECT_FALSE(resolver.busy());
        EXPECT_FALSE(resolver.poll().has_value());  // taken once
    }
    // A lookup abandoned for another: only the newer one answers.
    HostResolver resolver;
    resolver.start("localhost");
    resolver.start("127.0.0.2");
    // Polled once and without waiting, because a literal is answered at once. The two hosts lead
    // to different addresses, so an answer from the abandoned lookup would show as 127.0.0.1.
    const std::optional<HostResolver::Answer> answer = resolver.poll();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->address, "127.0.0.2");
}

TEST_F(KitRealtimeClientLive, InterpolationPairOverAFullBuffer) {
    ASSERT_TRUE(admitted_now()) << log();
    // Waits for a live snapshot first, so that there is a real one in the buffer for the fed ones
    // to push out.
    ASSERT_TRUE(frames_until([&] { return !of("authoritative_snapshot_received").empty(); })) << log();
    // Far ahead of the echo server's own sequences: its packets are stale from here on, and these
    // 64 push every one of its snapshots out of the buffer.
    const int64_t high = 1'000'000'000;
    int n = 0;
    // All the fed snapshots share one sequence, which is allowed because an equal one counts as
    // fresh. The running number n tells them apart in the results.
    const auto feed = [&](int64_t time) {
        client_->receive(WireCall::client_snapshot,
                         Dictionary{{"state_sequence", high}, {"server_time_ms", time}, {"n", n++}});
    };
    // These take n from 0 to 61, all at time 1000. The next two get n 62 at time 1100 and n 63 at
    // time 1200, which fills the buffer to its limit of 64.
    for (int i = 0; i < 62; ++i) feed(1000);
    feed(1100);
    feed(1200);
    ASSERT_EQ(client_->buffered_snapshots(), 64u);
    struct Row {
        int64_t render;
        int64_t older_n, newer_n;
        double alpha;
    };
    // A render time of 1250 falls between 1100 and 1200; 1500 is past the newest, which stands for
    // both; 1000 is before the oldest, which stands for both.
    for (const Row& row : {Row{1250, 62, 63, 0.5}, Row{1500, 63, 63, 0.0}, Row{1000, 0, 0, 0.0}}) {
        SCOPED_TRACE(row.render);
        // The second argument is a delay taken off the render time. 1250 becomes 1150, half way
        // from 1100 to 1200, hence 0.5; 1500 becomes 1400, after the newest; 1000 becomes 900,
        // before the oldest, which is the snapshot with n 0.
        const Dictionary pair = client_->interpolation_pair(row.render, 100);
        EXPECT_EQ(pair.get("older").as_dictionary().get_int("n", -1), row.older_n);
        EXPECT_EQ(pair.get("newer").as_dictionary().get_int("n", -1), row.newer_n);
        EXPECT_DOUBLE_EQ(pair.get("alpha").as_float(), row.alpha);
    }
}

TEST_F(KitRealtimeClientLive, RestartOfTheServerReconnectsOnTheSameAllocation) {
    ASSERT_TRUE(admitted_now()) << log();
    // The sequence is empty until the first state packet arrives, so -1 stands in for it. Waiting
    // for more than 3 gives the old server a head start over the new one.
    ASSERT_TRUE(frames_until([&] { return client_->last_state_sequence().value_or(-1) > 3; })) << log();
    const int64_t before = *client_->last_state_sequence();
    const std::string allocation_id = client_->allocation().get_string("allocation_id");
    const std::string token = client_->allocation().get_string("allocation_token");
    const size_t from = signals_.size();
    restart_echo();
    // The transport finds out by its own time-out.
    ASSERT_TRUE(until_state("reconnecting", from, 40000)) << log();
    const auto reconnecting = of("connection_state_changed");
    EXPECT_EQ(reconnecting.back().text(1), "server_disconnected // attempt 1");
    EXPECT_EQ(of("admission_state_changed").back().text(), "interrupted");
    EXPECT_EQ(client_->reconnect_next_at_ms() - clock_->monotonic_ms(), 500);
    // The old sequence has to be forgotten together with the buffer. If it were kept, the
    // restarted server's low numbers would all be dropped as stale.
    EXPECT_FALSE(client_->last_state_sequence().has_value());
    EXPECT_EQ(client_->buffered_snapshots(), 0u);
    // Nothing happens before the delay is up.
    tree_.step(0.0);
    EXPECT_FALSE(has_state("allocating", from));
    next_attempt();
    const size_t again = signals_.size();
    ASSERT_TRUE(until_state("ready", again)) << log();
    // The client still held its allocation and offered it again, so the service gave back the same
    // one and no second allocation was made for the lobby. The old allocation token served as the
    // resume token.
    EXPECT_EQ(client_->allocation().get_string("allocation_id"), allocation_id);
    EXPECT_EQ(client_->session_resume_token(), token);
    EXPECT_EQ(client_->reconnect_attempt(), 0);
    EXPECT_EQ(client_->metrics().reconnects, 1);
    // The new server counts from 1 again: low sequences are fresh after the reconnect.
    ASSERT_TRUE(frames_until([&] { return client_->last_state_sequence().has_value(); })) << log();
    EXPECT_LT(*client_->last_state_sequence(), before + 1000);
}

TEST_F(KitRealtimeClientLive, ExpiredAllocationVoidsTheProofAndTheNextAttemptGetsAFreshOne) {
    ASSERT_TRUE(admitted_now()) << log();
    const std::string allocation_id = client_->allocation().get_string("allocation_id");
    // Released through the service directly, behind the client's back. The client still holds the
    // id and token and will offer them at its next attempt.
    ASSERT_EQ(calls_
                  ->post("/api/games/realtime/allocation/release",
                         rec({{"allocation_id", allocation_id},
                              {"allocation_token", client_->allocation().get_string("allocation_token")}}),
                         token_)
                  .status,
              200);
    const size_t from = signals_.size();
    restart_echo();
    ASSERT_TRUE(until_state("reconnecting", from, 40000)) << log();
    next_attempt();
    // The first attempt offers the released allocation and is refused, which counts as a second
    // failure and plans another try.
    ASSERT_TRUE(frames_until([&] { return client_->reconnect_attempt() == 2; })) << log();
    EXPECT_EQ(of("connection_state_changed").back().text(1), "allocation expired // attempt 2");
    // Both the allocation and the resume token must be cleared. If either were offered again, the
    // later attempts would be refused in the same way.
    EXPECT_TRUE(client_->allocation().empty());
    EXPECT_TRUE(client_->session_resume_token().empty());
    next_attempt();
    const size_t again = signals_.size();
    ASSERT_TRUE(until_state("ready", again)) << log();
    EXPECT_NE(client_->allocation().get_string("allocation_id"), allocation_id);
}

// Every try is refused at admission (the service's admission calls fail), so the allocation is
// kept as proof throughout; the ninth failure gives up and releases it once.
TEST_F(KitRealtimeClientLive, NineTriesEndInFailedWithOneRelease) {
    admin("/_local/fail", rec({{"family", "admission"}, {"status", 503}, {"error", "admission_service_down"}}));
    ASSERT_EQ(client_->allocate_and_connect(lobby_id_), 0);
    std::vector<int64_t> delays;
    // Each turn waits for one failure, notes the delay planned after it and jumps the clock to the
    // next try. After the eighth turn the ninth try is under way.
    for (int failure = 1; failure <= 8; ++failure) {
        SCOPED_TRACE(failure);
        ASSERT_TRUE(frames_until([&] { return client_->reconnect_attempt() == failure; })) << log();
        EXPECT_EQ(of("connection_state_changed").back().text(1),
                  "admission_rejected:admission_service_down // attempt " + std::to_string(failure));
        delays.push_back(client_->reconnect_next_at_ms() - clock_->monotonic_ms());
        next_attempt();
    }
    ASSERT_TRUE(frames_until([&] { return has_state("failed"); })) << log();
    // The delay doubles from 500 up to 8000. The next doubling would be 16000, so it is held at
    // 15000 from there on.
    EXPECT_EQ(delays, (std::vector<int64_t>{500, 1000, 2000, 4000, 8000, 15000, 15000, 15000}));
    const auto failed = of("connection_state_changed").back();
    // The final report has the bare reason without an attempt number, because no further attempt
    // follows.
    EXPECT_EQ(failed.text(1), "admission_rejected:admission_service_down");
    EXPECT_EQ(of("admission_state_changed").back().text(), "rejected");
    // The first try and eight retries each received an allocation, and the ids below show that it
    // was the same one every time.
    EXPECT_EQ(of("allocation_received").size(), 9u);
    const std::string allocation_id = of("allocation_received")[0].args[0].as_dictionary().get_string("allocation_id");
    for (const auto& s : of("allocation_received"))
        EXPECT_EQ(s.args[0].as_dictionary().get_string("allocation_id"), allocation_id);
    EXPECT_TRUE(client_->allocation().empty());
    ASSERT_TRUE(frames_until([&] { return !client_->ticket_client()->busy(); }));
    EXPECT_FALSE(allocation_row(allocation_id).get("released_at").is_null());
    // Given up: nothing more is tried however long the clock runs.
    clock_->advance_ms(120000);
    tree_.step(0.0);
    EXPECT_EQ(of("allocation_received").size(), 9u);
}

TEST_F(KitRealtimeClientLive, PongOlderThanTwentyPingsIsIgnored) {
    ASSERT_TRUE(admitted_now()) << log();
    // The server holds its answers while 25 pings leave.
    ASSERT_EQ(::kill(echo_->pid(), SIGSTOP), 0);
    // The tree cuts long frames short: step until the 25th ping left.
    for (int i = 0; i < 1000 && client_->ping_sequence() < 25; ++i) tree_.step(1.0);
    ASSERT_EQ(client_->ping_sequence(), 25);
    // The oldest five, numbers 1 to 5, were forgotten when the later ones left.
    EXPECT_EQ(client_->remembered_pings(), 20u);
    ASSERT_EQ(::kill(echo_->pid(), SIGCONT), 0);
    // The transport may throttle some of the burst of pongs away; what comes is counted only when
    // it answers one of the 20 remembered pings.
    ASSERT_TRUE(frames_until([&] { return client_->metrics().ping_received_packets > 0; })) << log();
    // The condition is never true, so this simply runs frames for 500 ms to let the rest of the
    // pongs arrive. Its result is of no interest.
    frames_until([] { return false; }, 500);
    // Each pong that counts takes its ping out of the remembered ones, so the sum stays 20 however
    // many arrive: 12 counted leave 8 remembered. The frames above carry no time, so no new ping
    // disturbs the sum.
    EXPECT_EQ(client_->metrics().ping_received_packets + static_cast<int64_t>(client_->remembered_pings()), 20);
    const int64_t counted = client_->metrics().ping_received_packets;
    // Ping 1 is among the forgotten ones, so a pong for it changes no counter.
    client_->receive(WireCall::client_pong, Dictionary{{"sequence", 1}, {"client_time_ms", 0}});
    EXPECT_EQ(client_->metrics().ping_received_packets, counted);
    EXPECT_EQ(client_->metrics().ping_sent_packets, 25);
}

TEST_F(KitRealtimeClientLive, LateAllocationAfterDisconnectIsDroppedAndReleased) {
    ASSERT_EQ(client_->allocate_and_connect(lobby_id_), 0);
    // No frame has run since the request left, so its reply can arrive only after the disconnect.
    client_->disconnect_from_server(true);
    ASSERT_TRUE(frames_until([&] { return client_->late_allocations_dropped() == 1; })) << log();
    ASSERT_TRUE(frames_until([&] { return !client_->ticket_client()->busy(); }));
    // Runs on a little longer, so that a connection wrongly started by the late reply would have
    // time to show up.
    frames_until([] { return false; }, 200);
    EXPECT_FALSE(has_state("connecting"));
    EXPECT_TRUE(of("allocation_received").empty());
    EXPECT_EQ(of("connection_state_changed").back().text(), "disconnected");
    EXPECT_EQ(of("connection_state_changed").size(), 2u);  // allocating, disconnected
    EXPECT_FALSE(client_->transport_connected());
    const auto rows =
        ServiceCalls::record(admin("/_local/realtime/allocations", Dictionary())).get("allocations", plume::Array());
    int mine = 0;
    for (const plume::Variant& row : rows.as_array()) {
        // The list covers the whole service, so rows of other lobbies are skipped. Exactly one row
        // must remain, and it must be released: the dropped reply had already created an
        // allocation on the service's side.
        if (row.as_dictionary().get_string("lobby_id") != lobby_id_) continue;
        ++mine;
        EXPECT_FALSE(row.as_dictionary().get("released_at").is_null());
    }
    EXPECT_EQ(mine, 1);
}

}  // namespace
}  // namespace marrowby::testing
