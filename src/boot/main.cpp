// The boot loader `main`: the engine's program loop around the boot loader node, which loads the
// game (the runtime bundle in the resources folder) once the loop runs.
#include <memory>

#include "boot/boot_loader.hpp"
#include "plume/app.hpp"

int main(int argc, char** argv) {
    // How the game names itself to the engine: its user data folders and its window's title.
    plume::AppSettings settings;
    settings.data_folder_name = "marrowby";
    // The headless server's boot log, drain files and settings never touch the player's.
    settings.headless_data_folder_name = "marrowby-server";
    settings.window_title = "Marrowby";
    plume::App app(argc, argv, settings);
    return app.run(std::make_shared<marrowby::BootLoader>());
}
