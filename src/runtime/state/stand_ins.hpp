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
#include "game/multiplayer_bridge_base.hpp"
#include "plume/image.hpp"
#include "plume/math.hpp"
#include "plume/node.hpp"
#include "plume/texture.hpp"
#include "plume/variant.hpp"

namespace marrowby {

// Never open: messages go nowhere.
class MultiplayerBridgeStandIn final : public MarrowbyMultiplayerBridgeBase {
public:
    std::string class_name() const override { return "MultiplayerBridgeStandIn"; }

    void configure(const std::string& base_url, const std::string& token, const std::string& requested_environment,
                   const std::string& requested_player_name = "Guard") override;
    bool is_connecting() const override { return false; }
    bool is_server_connected() const override { return false; }
    void send_message(const plume::Dictionary& message) override { (void)message; }
    void poll() override {}
    void disconnect_server(bool clear_pending = true) override { (void)clear_pending; }

protected:
    void enter_tree() override {}
    bool decide_configured() const override { return false; }
    bool send_control(const plume::Dictionary&) override { return false; }
    bool send_game(const plume::Dictionary&) override { return false; }
    void end_server_connection() override {}
    void unsupported_message(const std::string&) override {}
    std::string preserved_state_text() const override { return {}; }
};

}  // namespace marrowby
