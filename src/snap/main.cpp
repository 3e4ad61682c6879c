// marrowby_snap: one drawn frame of any screen, headless, as PNG.
//   marrowby_snap --screen NAME [--fixture FILE.json] [--size WxH] --out FILE.png
//   marrowby_snap --list
// --resources-dir PATH overrides the resources folder next to the executable.
#include <cstdio>
#include <string>
#include <vector>

#include "plume/canvas_software.hpp"
#include "plume/files.hpp"
#include "plume/log.hpp"
#include "plume/resources.hpp"
#include "snap/snapshot.hpp"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: marrowby_snap --screen NAME [--fixture FILE.json] [--size WxH] --out FILE.png\n"
                 "       marrowby_snap --list\n");
    return 2;
}

bool parse_size(const std::string& text, int& w, int& h) {
    char x = 0;
    char rest = 0;
    if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X')) return false;
    return w > 0 && h > 0 && w <= 8192 && h <= 8192;
}

}  // namespace

int main(int argc, char** argv) {
    std::string screen, fixture_path, out_path, resources_dir;
    int width = 1280, height = 720;
    bool list = false;
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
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
    if (list) {
        for (const std::string& name : marrowby::snap::screen_names()) std::printf("%s\n", name.c_str());
        return 0;
    }
    if (screen.empty() || out_path.empty()) return usage();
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

    plume::SoftwareCanvas canvas;
    marrowby::snap::SnapshotSession session;
    if (!session.boot(canvas)) {
        plume::print_error("Marrowby snapshot: the runtime did not boot");
        return 1;
    }
    std::string error;
    if (!marrowby::snap::apply_fixture(session.runtime(), screen, fixture, &error)) {
        plume::print_error("Marrowby snapshot: " + error);
        return 1;
    }
    session.draw(canvas);
    if (!marrowby::snap::letterbox(canvas.image(), width, height).save_png(out_path)) {
        plume::print_error("Marrowby snapshot could not write " + out_path);
        return 1;
    }
    return 0;
}
