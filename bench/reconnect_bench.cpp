// The realtime client's reconnect with real processes on loopback: the local service,
// kit_echo_server registered through its heartbeats, and one admitted client on the system clock.
// Each round kills the echo server (SIGKILL) and starts it again on the same port at once; the
// figure is the time from "reconnecting" with "server_disconnected" to "ready" again, which holds
// the first 500 ms back-off.
//   bench_reconnect [ROUNDS=5]
// Prints each round, then min and median.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kit/multiplayer.hpp"
#include "plume/files.hpp"
#include "plume/main_loop.hpp"
#include "support/child_process.hpp"
#include "online_service.hpp"
#include "support/service_process.hpp"
#include "support/temp_dir.hpp"

using namespace marrowby::testing;
using Clock = std::chrono::steady_clock;

namespace {

const std::string SECRET = "reconnect-bench-secret-0123456789-abcdefghijklmnopqrstuvwxyz";

// One entry per state signal. The time is taken inside the signal's callback, on a steady clock
// that changes to the system time can't move.
struct StateChange {
    std::string state, reason;
    Clock::time_point at;
};

// Steps the tree by the real time passed until `done` holds; false after `timeout_ms`.
bool step_until(plume::SceneTree& tree, const std::function<bool()>& done, int timeout_ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
    auto last = Clock::now();
    // The condition is tested before the deadline, so one that already holds returns true without
    // a step. The deadline is looked at only between steps, so a slow step can overrun it.
    while (!done()) {
        const auto now = Clock::now();
        if (now > until) return false;
        tree.step(std::chrono::duration<double>(now - last).count());
        last = now;
        // Keeps the loop from using a whole core. It also limits how finely state changes can be
        // timed, to a little over a millisecond.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that isn't a number, and max turns that into one round. At least one
    // time is therefore measured, which the min and median at the end rely on.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // Declared first so that it is destroyed last: the service and the echo server's logs use this
    // folder.
    TempDir dir("marrowby-reconnect-bench");
    BenchService online(dir, SECRET);
    if (!online.start()) return 1;
    const std::string& secret_file = online.secret_file;
    ServiceProcess& service = online.service;
    const std::vector<std::string> env = online.website_environment();
    // Picked once and reused by each start, so the restarted server is found at the port the
    // client already knows.
    const int udp = free_udp_port();
    int started = 0;
    std::unique_ptr<ChildProcess> server;
    const auto start_server = [&] {
        // Each start has its own log, echo-1.log for the first and echo-2.log after the first
        // kill, so output from an earlier server can't satisfy the wait for heartbeat_ok.
        server = std::make_unique<ChildProcess>(
            MARROWBY_KIT_ECHO_SERVER,
            std::vector<std::string>{"--port", std::to_string(udp), "--secret-file", secret_file},
            dir.file("echo-" + std::to_string(++started) + ".log"), env);
        if (server->wait_for_output("heartbeat_ok")) return true;
        std::fprintf(stderr, "the echo server did not register:\n%s\n", server->log().c_str());
        return false;
    };
    if (!start_server()) return 1;

    // One account, paired through the operator's approval, and a lobby of its own.
    ServiceCalls calls(service.client_settings());
    const std::string admin = service.admin_token();
    const plume::Dictionary pairing = ServiceCalls::record(calls.post(
        "/api/games/account/pair/start", plume::Dictionary{{"game_key", "marrowby"}, {"device_id", "bench-device"}}));
    calls.post("/_local/pair/approve",
               plume::Dictionary{{"pair_code", pairing.get("pair_code", "")}, {"username", "reconnect_bench"}}, admin);
    // Asked only after the approval above, with the code and secret from the pairing's start; this
    // answer carries the access token.
    const std::string token =
        ServiceCalls::record(calls.post("/api/games/account/pair/status",
                                        plume::Dictionary{{"pair_code", pairing.get("pair_code", "")},
                                                          {"pair_secret", pairing.get("pair_secret", "")}}))
            .get_string("access_token");
    const std::string lobby =
        ServiceCalls::record(calls.post("/_local/lobbies/make", plume::Dictionary{{"host", "reconnect_bench"}}, admin))
            .get("lobby", plume::Dictionary())
            .as_dictionary()
            .get_string("lobby_id");
    // Covers the whole set-up: a failed pairing, approval or lobby call shows up here as an empty
    // token or lobby id.
    if (token.empty() || lobby.empty()) {
        std::fprintf(stderr, "no account or lobby\n");
        return 1;
    }

    plume::SceneTree tree;
    auto client = std::make_shared<corvane::CorvaneMultiplayer>(service.client_settings());
    client->set_name("Network");
    tree.root()->add_child(client);
    std::vector<StateChange> changes;
    // Connected before configure and allocate_and_connect, so the list holds the client's state
    // changes from the start.
    client->connect("connection_state_changed", [&](const plume::Array& args) {
        changes.push_back({args.get(0, "").as_string(), args.get(1, "").as_string(), Clock::now()});
    });
    client->configure(plume::Dictionary{{"environment", "sandbox"},
                                        {"game_key", "marrowby"},
                                        {"protocol_version", "marrowby-v1"},
                                        {"api_base_url", "https://marrowby.test"},
                                        {"account_token", token},
                                        {"preferred_region", "default"},
                                        {"reconnect_enabled", true}});
    // Finds the first entry with this state at index from or later. The pointer goes into changes
    // and is valid only until the next entry is added, so it must not be kept across a step of the
    // tree.
    const auto state_since = [&](const std::string& state, size_t from) -> const StateChange* {
        for (size_t i = from; i < changes.size(); ++i)
            if (changes[i].state == state) return &changes[i];
        return nullptr;
    };
    if (client->allocate_and_connect(lobby) != 0 || !step_until(
                                                        tree, [&] { return state_since("ready", 0); }, 20000)) {
        std::fprintf(stderr, "the client was not admitted:\n%s\n", server->log().c_str());
        return 1;
    }

    std::vector<double> times_ms;
    for (int round = 1; round <= rounds; ++round) {
        // Taken before the kill, so the states of earlier rounds are passed over: with 5 entries
        // so far, the search starts at index 5.
        const size_t from = changes.size();
        ::kill(server->pid(), SIGKILL);
        // start_server creates the new process object before its assignment would drop the old
        // one. The reset makes the old one go first, as both use the same port.
        server.reset();
        // Blocks until the new server has registered, and the tree isn't stepped meanwhile. The
        // server is thus already back when the client goes through its reconnect, and its start-up
        // time stays out of the figure.
        if (!start_server()) return 1;
        // The transport notices by its own time-out, which the figure leaves out.
        if (!step_until(
                tree, [&] { return state_since("reconnecting", from); }, 60000)) {
            std::fprintf(stderr, "round %d: no reconnecting state\n", round);
            return 1;
        }
        // A copy, not a pointer, because the steps below add entries and may move the list's
        // storage.
        const StateChange reconnecting = *state_since("reconnecting", from);
        // Tests for a prefix, so further detail after server_disconnected is accepted. With
        // another reason the figure would describe a different kind of reconnect, so the run
        // stops.
        if (reconnecting.reason.rfind("server_disconnected", 0) != 0) {
            std::fprintf(stderr, "round %d: reconnecting for \"%s\"\n", round, reconnecting.reason.c_str());
            return 1;
        }
        // The search for ready starts behind the reconnecting entry, so the ready state from
        // before the kill can't end the wait.
        const size_t after = changes.size();
        if (!step_until(
                tree, [&] { return state_since("ready", after); }, 20000)) {
            std::fprintf(stderr, "round %d: not ready again:\n%s\n", round, server->log().c_str());
            return 1;
        }
        // Uses the times stored by the callback, so the sleep and the checks after the last step
        // don't count. Reconnecting at 10.000 s and ready at 10.640 s give 640 ms.
        const double ms =
            std::chrono::duration<double, std::milli>(state_since("ready", after)->at - reconnecting.at).count();
        times_ms.push_back(ms);
        std::printf("round %d: reconnecting -> ready in %.0f ms\n", round, ms);
        // Shows each round at once even when the output goes to a pipe or file, where it would
        // otherwise be held back.
        std::fflush(stdout);
    }
    std::vector<double> sorted = times_ms;
    std::sort(sorted.begin(), sorted.end());
    // The default 5 rounds take the sorted entry at index 2; 4 rounds take the mean of those at
    // indices 1 and 2.
    const double median = sorted.size() % 2 ? sorted[sorted.size() / 2]
                                            : (sorted[sorted.size() / 2 - 1] + sorted[sorted.size() / 2]) / 2.0;
    // The goal is printed for comparison only; the exit status is 0 whatever the times are.
    std::printf("reconnect over %d rounds: min %.0f ms, median %.0f ms (goal <= 1500 ms)\n", rounds, sorted.front(),
                median);
    client->disconnect_from_server(false);
    tree.finish();
    return 0;
}
