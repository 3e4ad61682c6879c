#pragma once
// The receiving side of the co-op messages: a dispatch table per family and the refusal count.
//
// A receiver registers one handler per message it takes and hands every record it gets to
// `dispatch`; a handler sees only the decoded struct. A record that does not decode, names a kind
// the family does not declare, or names one without a handler never reaches a handler: `dispatch`
// returns its refusal, which the receiver counts in its RefusalLog under the peer it came from:
//
//     protocol::Dispatcher<protocol::ClientEvent, int64_t> events;
//     events.on<protocol::ReadyEvent>([&](const protocol::ReadyEvent& e, int64_t peer) { ... });
//     if (auto refused = events.dispatch(record, peer)) refusals.record(peer, *refused);
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "game/protocol/wire.hpp"

namespace marrowby::protocol {

template <class F, class... Context>
class Dispatcher {
public:
    using Message = typename F::Message;

    template <class M, class Handler>
    Dispatcher& on(Handler handler) {
        constexpr size_t index = index_of<M>();
        handlers_[index] = [h = std::move(handler)](const Message& m, Context... context) {
            h(std::get<index>(m), context...);
        };
        return *this;
    }

    std::optional<Refusal> dispatch(const plume::Variant& record, Context... context) const {
        Decoded<Message> decoded = F::decode(record);
        if (!decoded) return decoded.refusal();
        return dispatch_decoded(decoded.value(), context...);
    }

    // Bytes from a peer (the browser transport): undecodable bytes are a refusal too.
    std::optional<Refusal> dispatch_bytes(std::span<const uint8_t> bytes, size_t max_bytes, Context... context) const {
        Decoded<Message> decoded = from_bytes(bytes, max_bytes, [](const plume::Variant& v) { return F::decode(v); });
        if (!decoded) return decoded.refusal();
        return dispatch_decoded(decoded.value(), context...);
    }

    std::optional<Refusal> dispatch_decoded(const Message& message, Context... context) const {
        const auto& handler = handlers_[message.index()];
        if (!handler) return Refusal{std::string(F::names[message.index()]), "", std::string(wire::NO_HANDLER)};
        handler(message, context...);
        return std::nullopt;
    }

private:
    template <class M, size_t I = 0>
    static constexpr size_t index_of() {
        static_assert(I < std::variant_size_v<Message>, "not a message of this family");
        if constexpr (std::is_same_v<std::variant_alternative_t<I, Message>, M>) return I;
        else return index_of<M, I + 1>();
    }

    std::array<std::function<void(const Message&, Context...)>, std::variant_size_v<Message>> handlers_;
};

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
