// marrowby_snap: one drawn frame of any screen, headless, as PNG.
//   marrowby_snap --screen NAME [--fixture FILE.json] [--size WxH] --out FILE.png
//   marrowby_snap --list
// "sprites" (or "sprites:<page>") draws a contact sheet of the painted sprite set at its own size.
// --resources-dir PATH overrides the resources folder next to the executable.
#include <cstdio>
#include <string>
#include <vector>

#include "plume/canvas_software.hpp"
#include "plume/files.hpp"
#include "plume/log.hpp"
#include "game/sprite_contact_sheet.hpp"
#include "plume/resources.hpp"
#include "snap/snapshot.hpp"

namespace {

// Draws one screen, or one page of the sprite sheet, into memory and saves it as a PNG. main reads
// the arguments, answers a list request at once, and otherwise parses the fixture and boots a
// session. From there a sheet name goes to write_sprite_sheet, while any other name goes through
// apply_fixture, a draw and a letterbox to the requested size. The exit status is 0 on success, 1
// when the work fails and 2 when the command line is wrong.
int usage() {
    std::fprintf(stderr,
                 "usage: marrowby_snap --screen NAME [--fixture FILE.json] [--size WxH] --out FILE.png\n"
                 "       marrowby_snap --list\n");
    return 2;
}

bool parse_size(const std::string& text, int& w, int& h) {
    char x = 0;
    char rest = 0;
    // Exactly three conversions must succeed. "1280x720" gives three, "1280x" only two, and
    // "1280x720p" four, because the last %c catches the trailing letter. Width and height may
    // already be overwritten when this fails, so the caller must not go on with them.
    if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X')) return false;
    return w > 0 && h > 0 && w <= 8192 && h <= 8192;
}

// The contact sheet page a "sprites[:page]" screen names; "" when the screen is no sheet.
std::string sheet_page(const std::string& screen) {
    if (screen == "sprites") return "figures";
    const std::string prefix = "sprites:";
    // A bare "sprites:" yields "", so main treats it as an ordinary screen name.
    return screen.rfind(prefix, 0) == 0 ? screen.substr(prefix.size()) : std::string();
}

// One page of the sprite sheet drawn by the booted runtime's own compositor and look generator.
int write_sprite_sheet(marrowby::snap::SnapshotRuntime& rt, const std::string& page, const std::string& out_path) {
    const plume::Vector2 size = marrowby::sprite_sheet::page_size(page);
    // Written as a negated test so that a NaN size is refused as well as zero or a negative one.
    if (!(size.x > 0 && size.y > 0)) {
        plume::print_error("Marrowby snapshot: no sprite sheet page " + page);
        return 1;
    }
    marrowby::sprite_sheet::Sources sources;
    sources.library = rt.sprite_lib.get();
    sources.figure = [&rt](plume::Vector2 c, const std::string& archetype, const std::string& direction, double scale,
                           const plume::Dictionary& look) {
        rt.draw_modular_humanoid(c, archetype, direction, 0.0, false, scale, plume::Color::white(), true, {}, look);
    };
    sources.look = [&rt](const std::string& kind) { return rt.generate_npc_appearance(kind); };
    plume::SoftwareCanvas sheet(static_cast<int>(size.x), static_cast<int>(size.y));
    // The runtime must point at the sheet while draw_page runs, because the figure callback draws
    // through the runtime and not through the sheet it is given.
    rt.draw_canvas = &sheet;
    sheet.begin_frame();
    marrowby::sprite_sheet::draw_page(sheet, page, sources);
    sheet.end_frame();
    // The sheet is a local object, so the runtime must not keep its address after this function
    // returns.
    rt.draw_canvas = nullptr;
    if (!sheet.image().save_png(out_path)) {
        plume::print_error("Marrowby snapshot could not write " + out_path);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string screen, fixture_path, out_path, resources_dir;
    int width = 1280, height = 720;
    bool list = false;
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // read it as an option. It fails only at the end of the list: "--out --list" names a file
        // "--list".
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) return false;
            into = args[++i];
            return true;
        };
        std::string size_text;
        if (a == "--list") {
            list = true;
        } else if (a == "--screen") {
            if (!value(screen)) return usage();
        } else if (a == "--fixture") {
            if (!value(fixture_path)) return usage();
        } else if (a == "--out") {
            if (!value(out_path)) return usage();
        } else if (a == "--resources-dir") {
            if (!value(resources_dir)) return usage();
        } else if (a == "--size") {
            if (!value(size_text) || !parse_size(size_text, width, height)) {
                plume::print_error("Marrowby snapshot size must be WxH, e.g. 1920x1080");
                return 2;
            }
        } else {
            return usage();
        }
    }
    // Handled after the whole command line is read, so an unknown option still ends in usage.
    // Nothing is booted for it.
    if (list) {
        for (const std::string& name : marrowby::snap::screen_names()) std::printf("%s\n", name.c_str());
        std::printf("sprites\n");
        for (const std::string& page : marrowby::sprite_sheet::pages()) std::printf("sprites:%s\n", page.c_str());
        return 0;
    }
    if (screen.empty() || out_path.empty()) return usage();
    // Set before the session boots, so that resources looked up during boot come from this folder.
    if (!resources_dir.empty()) plume::set_resources_dir(resources_dir);

    plume::Dictionary fixture;
    if (!fixture_path.empty()) {
        const auto text = plume::read_text_file(fixture_path);
        if (!text) {
            plume::print_error("Marrowby snapshot fixture could not be read: " + fixture_path);
            return 1;
        }
        std::string error;
        fixture = marrowby::snap::parse_fixture(*text, &error);
        if (!error.empty()) {
            plume::print_error("Marrowby snapshot fixture " + fixture_path + ": " + error);
            return 1;
        }
    }

    // Declared before the session, so it is destroyed after it and outlives anything the session
    // holds on to.
    plume::SoftwareCanvas canvas;
    marrowby::snap::SnapshotSession session;
    if (!session.boot(canvas)) {
        plume::print_error("Marrowby snapshot: the runtime did not boot");
        return 1;
    }
    // Sheets need the booted runtime for its sprite library and figures. They keep their own page
    // size, so --size has no effect, and a fixture is parsed but not applied.
    if (const std::string page = sheet_page(screen); !page.empty())
        return write_sprite_sheet(session.runtime(), page, out_path);
    std::string error;
    // Runs without a fixture file too, with an empty dictionary, since this call is also what
    // selects the screen.
    if (!marrowby::snap::apply_fixture(session.runtime(), screen, fixture, &error)) {
        plume::print_error("Marrowby snapshot: " + error);
        return 1;
    }
    session.draw(canvas);
    // The frame is drawn at the canvas's own size and fitted to the output only here, so --size
    // does not alter the layout.
    if (!marrowby::snap::letterbox(canvas.image(), width, height).save_png(out_path)) {
        plume::print_error("Marrowby snapshot could not write " + out_path);
        return 1;
    }
    return 0;
}
