#pragma once
// One drawn frame of any screen, headless: the runtime booted in the client role on the software
// canvas, a fixture (save values and state values) applied, one frame drawn. Used by the
// marrowby_snap tool, the window comparison test and the drawing benchmarks.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plume/canvas.hpp"
#include "plume/image.hpp"
#include "plume/variant.hpp"
#include "runtime/runtime.hpp"

namespace marrowby::snap {

// The runtime chain with the hour pinned when a fixture names one, so a snapshot shows the same
// light whatever the shift clock would say.
class SnapshotRuntime : public RuntimeChaos {
public:
    std::string class_name() const override { return "SnapshotRuntime"; }
    double get_current_hour_float() override;
    // The icon sheet in place of the screen while `icon_sheet` is set.
    void _draw() override;
    // Every item's icon by id at shop size, with the HUD's small size beside it.
    void draw_icon_sheet();

    // The fixture's "account" values over the bridge's own.
    AccountScreenView account_screen_view() override;

    std::optional<double> pinned_hour;
    bool icon_sheet = false;
    std::optional<plume::Dictionary> pinned_account;

    // The fixture's "resource_packs": the catalogue, downloads and status the resource-pack screen
    // reads of the bridge, and a pack loader answering from its "installed", "opened", "selected"
    // and "boot_status" (registered while this runtime lives).
    ResourcePackScreenView resource_pack_screen_view() override;
    void pin_resource_packs(const plume::Dictionary& packs);
    ~SnapshotRuntime() override;
    std::optional<plume::Dictionary> pinned_packs;
};

// Screen names the tool draws: every screen of the frame dispatch, then overlay variants
// ("game+pause", ...) and the sheets that are no screen of the game ("icons"), one per line in --list.
std::vector<std::string> screen_names();

// A fixture's JSON text as a record with game values: two-number lists under position keys become
// points, "#rrggbb" texts under colour keys colours. Empty with `error` set when unreadable.
plume::Dictionary parse_fixture(const std::string& text, std::string* error);

// Sets the screen (with its variant's flags), then the fixture's "save" values into the save
// record, its "state" values onto the runtime, its "hour", its "account" (what the account screen
// reads of the bridge), its "resource_packs" (the pack screen's bridge and loader) and its "user_files" (empty files in
// the user data folder); then appends its "spawn" threats ({"type": kind, ...keys laid over the enemy template's
// record}). False with `error` for a screen not in screen_names() or an unknown state key.
bool apply_fixture(SnapshotRuntime& runtime, const std::string& screen_name, const plume::Dictionary& fixture,
                   std::string* error);

// Boots a runtime with its own temporary user data folder, so the player's real save is never read
// or written. Keep it alive while drawing.
class SnapshotSession {
public:
    using Factory = std::function<std::shared_ptr<SnapshotRuntime>()>;
    // `make` builds the runtime (a benchmark's probe); by default a plain SnapshotRuntime.
    explicit SnapshotSession(Factory make = nullptr);
    ~SnapshotSession();
    SnapshotSession(const SnapshotSession&) = delete;
    SnapshotSession& operator=(const SnapshotSession&) = delete;

    // False when the runtime did not report ready.
    bool boot(plume::Canvas& canvas);
    SnapshotRuntime& runtime() { return *runtime_; }
    // One frame of the tree on `canvas` (begin, clear to black, draw, end).
    void draw(plume::Canvas& canvas);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::shared_ptr<SnapshotRuntime> runtime_;
};

// The 1280 x 720 frame fitted into width x height with its aspect kept and black bars, nearest
// sampled; the frame itself at its own size.
plume::Image letterbox(const plume::Image& frame, int width, int height);

}  // namespace marrowby::snap
