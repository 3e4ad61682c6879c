#pragma once
// What a sender's record must be for its bridge to take it: the declared message, its keys in the
// order they travel.
#include <string>
#include <vector>

#include "game/protocol/marrowby_protocol.hpp"
#include "plume/variant.hpp"

namespace protocol_check {

inline std::vector<std::string> keys(const plume::Dictionary& record) {
    std::vector<std::string> out;
    for (const auto& [k, v] : record) {
        (void)v;
        out.push_back(k.as_string());
    }
    return out;
}

// "" when the runtime's bridge takes the record as declared, else the refusal.
inline std::string bridge_refusal(const plume::Dictionary& record) {
    const auto d = marrowby::protocol::BridgeMessage::decode(record);
    return d.ok() ? std::string() : d.refusal().text();
}

}  // namespace protocol_check
