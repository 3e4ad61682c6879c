#pragma once
// Objects the runtime holds whose own subsystems are not in the build yet. Each stand-in has the
// operations the layers call on the real object and answers "not linked / nothing", so a layer
// that reaches one goes on with a neutral value instead of failing.
//
// runtime_state.hpp names the class of every held slot through one alias (HeldMapLibrary, ...).
// When the real class lands, its header replaces the stand-in there and the alias points at it;
// the members and every caller stay as they are. The multiplayer bridge is the one slot that is
// swapped at run time (browser bridge first, native bridge at online boot), so it is held through
// the base class both bridges derive from.
#include <cstdint>
#include <memory>
#include <string>

#include "game/expedition_content.hpp"
#include "game/game_account_bridge.hpp"
#include "plume/image.hpp"
#include "plume/math.hpp"
#include "plume/node.hpp"
#include "plume/texture.hpp"
#include "plume/variant.hpp"

namespace marrowby {

// What the runtime asks of a multiplayer bridge. The browser bridge and the native bridge both
// derive from it, so the runtime can swap one for the other at online boot.
class MarrowbyMultiplayerBridgeBase : public plume::Node {
public:
    virtual void configure(const std::string& base_url, const std::string& token,
                           const std::string& requested_environment,
                           const std::string& requested_player_name = "Guard") = 0;
    virtual bool is_open() const = 0;
    virtual void send_message(const plume::Dictionary& message) = 0;
    virtual void disconnect_server(bool clear_pending = true) = 0;
};

// Never open: messages go nowhere.
class MultiplayerBridgeStandIn final : public MarrowbyMultiplayerBridgeBase {
public:
    std::string class_name() const override { return "MultiplayerBridgeStandIn"; }

    void configure(const std::string& base_url, const std::string& token, const std::string& requested_environment,
                   const std::string& requested_player_name = "Guard") override;
    bool is_open() const override { return false; }
    void send_message(const plume::Dictionary& message) override { (void)message; }
    void disconnect_server(bool clear_pending = true) override { (void)clear_pending; }
};

}  // namespace marrowby
