#pragma once
// The receiving side of the co-op messages: a family's records into its Handler, and the refusal
// count.
//
// A receiver implements the family's generated Handler, one `on` per message (a receiver that
// misses one is abstract and does not build), and hands every record it gets to `receive`; an
// `on` sees only the decoded struct. A record that does not decode or names a kind the family
// does not declare never reaches a handler: `receive` returns its refusal, which the receiver
// counts in its RefusalLog under the peer it came from:
//
//     struct Events final : protocol::ClientEvent::Handler<int64_t> {
//         void on(const protocol::ReadyEvent& e, int64_t peer) override { ... }
//         ...  // every other message of ClientEvent
//     };
//     if (auto refused = protocol::receive<protocol::ClientEvent>(record, events, peer))
//         refusals.record(peer, *refused);
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <variant>

#include "game/protocol/marrowby_protocol.hpp"
#include "game/protocol/wire.hpp"

namespace marrowby::protocol {

// An already decoded message of F to the handler's `on` for its type.
template <class F, class... Context>
void deliver(const typename F::Message& message, Handler<F, Context...>& handler,
             std::type_identity_t<Context>... context) {
    std::visit([&](const auto& m) { handler.on(m, context...); }, message);
}

// A record of F, decoded and delivered, or its refusal.
template <class F, class... Context>
std::optional<Refusal> receive(const plume::Variant& record, Handler<F, Context...>& handler,
                               std::type_identity_t<Context>... context) {
    typename F::Message message;
    Refusal refusal;
    if (!F::decode_into(record, message, refusal)) return refusal;
    deliver<F, Context...>(message, handler, context...);
    return std::nullopt;
}

// Bytes from a peer (the browser transport): undecodable bytes are a refusal too.
template <class F, class... Context>
std::optional<Refusal> receive_bytes(std::span<const uint8_t> bytes, size_t max_bytes, Handler<F, Context...>& handler,
                                     std::type_identity_t<Context>... context) {
    const plume::BytesDecodeResult raw = plume::decode_bytes(bytes, max_bytes);
    if (!raw.ok()) return Refusal{"", "", std::string(wire::UNDECODABLE)};
    return receive<F, Context...>(raw.value, handler, context...);
}

// Refusals counted per peer and kind. Each peer gets at most one log line a second: the newest
// refusal's kind, field and rule and how many were refused since that peer's last line, never a
// word of the record itself.
class RefusalLog {
public:
    using Clock = std::function<int64_t()>;  // milliseconds, monotonic
    // `who` names the receiver in its lines ("server", "client").
    explicit RefusalLog(std::string who, Clock now_ms = {});

    void record(int64_t peer, const Refusal& refusal);
    int64_t count(int64_t peer, std::string_view kind) const;
    int64_t total(int64_t peer) const;
    // A peer that has gone; its counts go with it, so the log holds only live peers.
    void forget(int64_t peer);

private:
    struct Peer {
        std::map<std::string, int64_t, std::less<>> by_kind;
        int64_t total = 0;
        int64_t since_line = 0;
        int64_t last_line_ms = 0;
        bool logged = false;
    };
    std::string who_;
    Clock now_ms_;
    std::map<int64_t, Peer> peers_;
};

}  // namespace marrowby::protocol
