#pragma once
// The kit's message support as the game's co-op code names it: the game's generated messages and
// its receivers stand on the same refusals, field kinds and readers as the kit's own records.
#include "kit/protocol_wire.hpp"

namespace marrowby::protocol {

using corvane::protocol::Channel;
using corvane::protocol::Decoded;
using corvane::protocol::Direction;
using corvane::protocol::from_bytes;
using corvane::protocol::Refusal;
using corvane::protocol::to_bytes;
namespace wire = corvane::protocol::wire;

}  // namespace marrowby::protocol
