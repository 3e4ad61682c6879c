/*
 * Sets up sprite drawing tests that need no picture files: a runtime draws on a recording canvas,
 * and its sprite library asks a fake loader for every picture. The loader makes one texture per
 * path and remembers which path it stands for, so a recorded draw call can be traced back to a
 * facing and a part. A test draws through the runtime, then reads the parts in order or looks one
 * up. To try a picture that is absent, it adds the path to the missing set before that picture is
 * first requested.
 */
#pragma once
// A runtime drawing on the recording canvas with a sprite library whose every picture comes from a
// fake pack, one texture per path, so a drawn call tells which part and facing it was. The shop
// lookups the held items and short names use are a small fixed table.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "game/sprite_library.hpp"
#include "plume/canvas_recording.hpp"
#include "plume/log.hpp"
#include "plume/resources.hpp"
#include "support/recording_runtime.hpp"
#include "support/temp_dir.hpp"

namespace sprite_test {

using plume::CanvasCall;
using plume::CanvasOp;
using plume::Color;
using plume::Dictionary;
using plume::Rect2;
using plume::Vector2;

class SpriteProbe : public marrowby::probe::RecordingRuntime {
public:
    std::map<std::string, Dictionary> shop{
        {"flashlight", Dictionary{{"name", "DUTY FLASHLIGHT"}, {"category", "tool"}}},
        {"baton", Dictionary{{"name", "USED DUTY BATON"}, {"category", "weapon"}}},
        {"pistol", Dictionary{{"name", "SERVICE PISTOL"}, {"category", "weapon"}}},
        {"shotgun", Dictionary{{"name", "12GA CONTRACT TERMINATOR"}, {"category", "weapon"}}},
        {"ballistic_vest", Dictionary{{"name", "DISCOUNT BALLISTIC VEST"}, {"category", "special"}}},
        {"grenade_launcher", Dictionary{{"name", "INCIDENT GRENADE LAUNCHER"}, {"category", "weapon"}}},
    };
    Dictionary get_shop_item(const std::string& id) override {
        auto it = shop.find(id);
        return it == shop.end() ? Dictionary() : it->second;
    }
    // An unknown id yields the category "empty", while the item lookup above yields an empty
    // dictionary.
    std::string get_item_category(const std::string& id) override {
        auto it = shop.find(id);
        return it == shop.end() ? "empty" : it->second.get("category", "").as_string();
    }
};

class Render : public ::testing::Test {
protected:
    void SetUp() override {
        plume::set_resources_dir(empty_resources.path());
        rt = std::make_shared<SpriteProbe>();
        rt->sprite_lib = std::make_shared<marrowby::ModularSpriteLibrary>([this](const std::string& path) {
            if (missing.count(path)) return plume::TextureRef();
            // The first request creates the entry and later ones return the same texture. The
            // reverse lookup relies on this, since it goes by the texture's address.
            auto& tex = pictures[path];
            if (!tex) {
                tex = plume::Texture::create(plume::Image::create(64, 64, Color(1, 1, 1, 1)));
                path_of[tex.get()] = path;
            }
            return tex;
        });
        rt->draw_canvas = &canvas;
        canvas.begin_frame();
    }
    void TearDown() override {
        rt->draw_canvas = nullptr;
        // The resource directory is a global setting, so it is reset here to keep the temporary
        // path from reaching other tests.
        plume::set_resources_dir("");
    }

    // Drawn pictures as "facing/part" in drawing order.
    std::vector<std::string> drawn_parts() const {
        std::vector<std::string> out;
        for (const CanvasCall* c : canvas.find(CanvasOp::TEXTURE_RECT)) out.push_back(short_path(c));
        return out;
    }
    // Turns "assets/sprites/humanoid/front/head.png" into "front/head"; the last cut assumes an
    // extension of three letters. A texture the loader did not make gives "?".
    std::string short_path(const CanvasCall* c) const {
        auto it = path_of.find(c->texture.get());
        if (it == path_of.end()) return "?";
        std::string p = it->second;
        p = p.substr(std::string("assets/sprites/").size());
        if (p.rfind("humanoid/", 0) == 0) p = p.substr(9);
        return p.substr(0, p.size() - 4);
    }
    // Returns the first matching call, or null when the part was not drawn.
    const CanvasCall* part_call(const std::string& facing_part) const {
        for (const CanvasCall* c : canvas.find(CanvasOp::TEXTURE_RECT))
            if (short_path(c) == facing_part) return c;
        return nullptr;
    }
    void fresh_frame() { canvas.begin_frame(); }

    marrowby::testing::TempDir empty_resources;
    std::shared_ptr<SpriteProbe> rt;
    plume::RecordingCanvas canvas;
    std::map<std::string, plume::TextureRef> pictures;
    std::map<const plume::Texture*, std::string> path_of;
    std::set<std::string> missing;
};

}  // namespace sprite_test
