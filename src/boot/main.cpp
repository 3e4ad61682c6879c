// The boot loader `main`: the engine's program loop around the boot loader node, which loads the
// game (the runtime bundle in the resources folder) once the loop runs.
#include <memory>

#include "boot/boot_loader.hpp"
#include "plume/app.hpp"

int main(int argc, char** argv) {
    plume::App app(argc, argv);
    return app.run(std::make_shared<marrowby::BootLoader>());
}
