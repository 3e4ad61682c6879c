#pragma once
// Objects the runtime holds whose own subsystems are not in the build yet. Each stand-in has the
// operations the layers call on the real object and answers "not linked / nothing", so a layer
// that reaches one goes on with a neutral value instead of failing.
//
// runtime_state.hpp names the class of every held slot through one alias (HeldMapLibrary, ...).
// When the real class lands, its header replaces the stand-in there and the alias points at it;
// the members and every caller stay as they are. Every held slot has its real class today; the
// header stays as the place for the next one. The multiplayer bridge is the one slot that is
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

namespace marrowby {}  // namespace marrowby
