/*
 * Paints each humanoid part and special sprite on its own raster and saves it as a PNG under the
 * output directory, ending at the first failed save.
 */
#include "sprites.hpp"

#include <filesystem>
#include <iostream>

namespace forge {

int forge_sprites(const std::string& out_dir) {
    namespace fs = std::filesystem;
    const fs::path out(out_dir);
    std::error_code ec;
    // With an error_code, a folder that cannot be made does not throw; the loops below still run.
    for (const char* facing : FACINGS) fs::create_directories(out / "humanoid" / facing, ec);
    fs::create_directories(out / "special", ec);
    for (const std::string& id : humanoid_part_ids())
        for (const char* facing : FACINGS) {
            Raster r(SPRITE_ART, SPRITE_ART);
            paint_humanoid_part(id, facing, r);
            if (!r.save_png_doubled((out / "humanoid" / facing / (id + ".png")).string())) {
                std::cerr << "asset_forge: cannot write sprite part " << facing << "/" << id << "\n";
                // PNGs saved before the failure stay on disk, so a failed run can leave a partial
                // set.
                return 1;
            }
        }
    for (const std::string& id : special_sprite_ids()) {
        Raster r(SPRITE_ART, SPRITE_ART);
        paint_special_sprite(id, r);
        if (!r.save_png_doubled((out / "special" / (id + ".png")).string())) {
            std::cerr << "asset_forge: cannot write special sprite " << id << "\n";
            return 1;
        }
    }
    return 0;
}

}  // namespace forge
