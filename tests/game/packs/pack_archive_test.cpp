/*
 * Checks how a resource pack archive is validated, opened and read. PackDraft holds a manifest and
 * an entry list that start out valid; a test alters them, writes the archive with zip() or raw(),
 * and outcome() turns the loader's verdict into "OK" or the reason given. Validation covers the
 * manifest, the names and the listing, while images are first decoded in read_texture_image, so a
 * broken image shows up there and not at opening. The later tests deal with odd bytes in names and
 * with the caps on inflated bytes and image sides.
 */
#include "game/resource_pack_archive.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "plume/files.hpp"
#include "plume/json.hpp"
#include "support/pack_writer.hpp"
#include "support/temp_dir.hpp"

namespace marrowby {
namespace {

using plume::Dictionary;
using testing::Bytes;
using testing::RawZipEntry;

const std::string ROOM_GROUND = "assets/maps/plaza/lot/ground.png";
const std::string SPRITE_PART = "assets/sprites/humanoid/down/torso_guard.png";

Bytes png() {
    static const Bytes bytes = testing::solid_png(2, 2, plume::Color(1, 0, 0, 1));
    return bytes;
}

// The defaults agree with PackDraft's manifest, so a caller passing just the bytes tests the bytes
// alone. The expectation inside ties two signals together: an archive comes back exactly when
// result.ok is set.
std::string outcome(Bytes bytes, const std::string& key = "high", const std::string& version = "1.0") {
    PackValidation result;
    const auto archive = ResourcePackArchive::open_memory(std::move(bytes), key, version, &result);
    EXPECT_EQ(archive != nullptr, result.ok);
    return result.ok ? "OK" : result.error;
}

// A valid two-texture pack, with the manifest and the entries open to change before writing.
struct PackDraft {
    Dictionary manifest = testing::pack_manifest(
        "high", "1.0", {{ROOM_GROUND, "textures/ground.png"}, {SPRITE_PART, "textures/torso.png"}});
    std::vector<std::pair<std::string, Bytes>> entries{{"textures/ground.png", png()}, {"textures/torso.png", png()}};

    // Returned by value, yet callers assign through it and expect the manifest to change, so this
    // relies on Dictionary copies sharing their contents.
    Dictionary textures() { return manifest["textures"].as_dictionary(); }
    // One more texture with its own entry, the count kept in step.
    void add(const std::string& path, const std::string& entry) {
        textures()[path] = entry;
        // Counted after the insert, so a fresh draft goes from 2 to 3. Left at 2, the count would
        // be a second fault beside the one under test.
        manifest["texture_count"] = int64_t(textures().size());
        entries.emplace_back(entry, png());
    }
    // The raw writer for names libzip would rewrite or refuse.
    Bytes raw() const {
        const std::string text = plume::json_write(manifest);
        std::vector<RawZipEntry> all{{"pack.json", Bytes(text.begin(), text.end())}};
        for (const auto& [name, data] : entries) all.push_back({name, data});
        return testing::write_raw_zip(all);
    }
    Bytes zip() const { return testing::write_pack_zip(manifest, entries); }
};

Bytes many_textures(size_t count) {
    PackDraft d;
    Dictionary textures;
    // The two default entries are not named by the new list and would count as extra files.
    d.entries.clear();
    for (size_t i = 0; i < count; ++i) {
        const std::string entry = "textures/" + std::to_string(i) + ".png";
        textures["assets/shop_icons_v2/item_" + std::to_string(i) + ".png"] = entry;
        d.entries.emplace_back(entry, png());
    }
    d.manifest["textures"] = textures;
    // The draft's count of 2 would contradict the new list. A pack without the field is accepted,
    // so the size limit alone decides.
    d.manifest.erase("texture_count");
    return d.raw();
}

// A pack may break several rules but yields one reason, so the rows fix the order of the checks as
// well as the rules.
TEST(PackArchive, ValidationTableGivesTheFirstFailingReason) {
    struct Case {
        const char* name;
        std::function<Bytes(PackDraft&)> build;
        const char* expected;
    };
    // The texture limit is inclusive: 5000 passes and 5001 gives TEXTURE COUNT. That text means a
    // list out of range, whereas TEXTURE COUNT METADATA means that the optional texture_count
    // field is not a number equal to the real count.
    const std::vector<Case> cases{
        {"valid pack", [](PackDraft& d) { return d.zip(); }, "OK"},
        {"texture_count absent",
         [](PackDraft& d) {
             d.manifest.erase("texture_count");
             return d.zip();
         },
         "OK"},
        {"texture_count 0",
         [](PackDraft& d) {
             d.manifest["texture_count"] = 0;
             return d.zip();
         },
         "TEXTURE COUNT METADATA"},
        {"texture_count as text",
         [](PackDraft& d) {
             d.manifest["texture_count"] = "2";
             return d.zip();
         },
         "TEXTURE COUNT METADATA"},
        {"5000 textures", [](PackDraft&) { return many_textures(5000); }, "OK"},
        {"5001 textures", [](PackDraft&) { return many_textures(5001); }, "TEXTURE COUNT"},
        {"empty textures",
         [](PackDraft& d) {
             // texture_count is left alone and no longer fits the empty list either; the range
             // check is the one that speaks.
             d.manifest["textures"] = Dictionary();
             return d.zip();
         },
         "TEXTURE COUNT"},
        {"textures not an object",
         [](PackDraft& d) {
             d.manifest["textures"] = plume::Array{"x"};
             return d.zip();
         },
         "TEXTURES"},
        {"other format",
         [](PackDraft& d) {
             d.manifest["format"] = "marrowby-pack";
             return d.zip();
         },
         "FORMAT"},
        {"format_version absent",
         [](PackDraft& d) {
             d.manifest.erase("format_version");
             return d.zip();
         },
         "FORMAT"},
        {"format_version 2",
         [](PackDraft& d) {
             d.manifest["format_version"] = 2;
             return d.zip();
         },
         "FORMAT"},
        {"pack_key in capitals with blanks",
         [](PackDraft& d) {
             // The key is compared after trimming blanks, the tab included, and lowering the case.
             // The version gets no such treatment: further down, "1.0 " does not match "1.0".
             d.manifest["pack_key"] = "  HIGH \t";
             return d.zip();
         },
         "OK"},
        {"pack_key of the other pack",
         [](PackDraft& d) {
             d.manifest["pack_key"] = "ultra";
             return d.zip();
         },
         "PACK KEY"},
        {"version with a trailing blank",
         [](PackDraft& d) {
             d.manifest["version"] = "1.0 ";
             return d.zip();
         },
         "VERSION"},
        {"two paths naming one entry",
         [](PackDraft& d) {
             d.textures()[SPRITE_PART] = "textures/ground.png";
             // With torso.png gone the archive has no unlisted file, so the entry shared by two
             // paths is the one fault left.
             d.entries.pop_back();
             return d.zip();
         },
         "BAD TEXTURE ENTRY"},
        {"capital T in the folder",
         [](PackDraft& d) {
             d.textures()[SPRITE_PART] = "Textures/torso.png";
             // Listing and archive change together, here and in the next three rows, so the name
             // does exist in the archive. It is refused for its spelling and not for being absent.
             d.entries.back().first = "Textures/torso.png";
             return d.raw();
         },
         "BAD TEXTURE ENTRY"},
        {"upper-case entry extension",
         [](PackDraft& d) {
             d.textures()[SPRITE_PART] = "textures/torso.PNG";
             d.entries.back().first = "textures/torso.PNG";
             return d.raw();
         },
         "BAD TEXTURE ENTRY"},
        {"entry holding ..",
         [](PackDraft& d) {
             d.textures()[SPRITE_PART] = "textures/../torso.png";
             d.entries.back().first = "textures/../torso.png";
             return d.raw();
         },
         "BAD TEXTURE ENTRY"},
        {"entry holding a backslash",
         [](PackDraft& d) {
             d.textures()[SPRITE_PART] = "textures\\torso.png";
             d.entries.back().first = "textures\\torso.png";
             return d.raw();
         },
         "BAD TEXTURE ENTRY"},
        {"entry the archive lacks",
         [](PackDraft& d) {
             d.entries.pop_back();
             return d.zip();
         },
         "BAD TEXTURE ENTRY"},
        {"entry naming the manifest",
         [](PackDraft& d) {
             d.textures()[SPRITE_PART] = "pack.json";
             // pack.json is present in the archive, so a test for existence alone would let this
             // through; the entry must also pass the name rule.
             d.entries.pop_back();
             return d.zip();
         },
         "BAD TEXTURE ENTRY"},
        {"entry given as a number",
         [](PackDraft& d) {
             d.textures()[SPRITE_PART] = 7;
             d.entries.pop_back();
             return d.zip();
         },
         "BAD TEXTURE ENTRY"},
        {"one extra PNG",
         [](PackDraft& d) {
             d.entries.emplace_back("textures/spare.png", png());
             return d.zip();
         },
         "EXTRA FILE"},
        {"an entry listed twice",
         [](PackDraft& d) {
             // Now three texture entries share two names, both of them listed, so comparing the
             // names as sets would miss the repeat.
             d.entries.push_back(d.entries.back());
             return d.raw();
         },
         "DUPLICATE FILE"},
        {"structures.png in capitals",
         [](PackDraft& d) {
             d.add("assets/maps/plaza/lot/STRUCTURES.png", "textures/spare.png");
             return d.zip();
         },
         "BLOCKED RESOURCE PATH"},
        {"a folder named collision",
         [](PackDraft& d) {
             // Folder names are tested as whole components: "collision" is blocked, while
             // "collisions" in the next row passes although it begins with the same letters.
             d.add("assets/maps/plaza/collision/lot.png", "textures/spare.png");
             return d.zip();
         },
         "BLOCKED RESOURCE PATH"},
        {"a folder named collisions",
         [](PackDraft& d) {
             d.add("assets/maps/plaza/collisions/lot.png", "textures/spare.png");
             return d.zip();
         },
         "OK"},
        {"upper-case path extension",
         [](PackDraft& d) {
             d.add("assets/maps/plaza/lot/ground.PNG", "textures/spare.png");
             return d.zip();
         },
         "BLOCKED RESOURCE PATH"},
        {"a blocked path after a bad entry is never reached",
         [](PackDraft& d) {
             // Three rules are broken: textures/none.png does not exist, torso.png is left
             // unlisted, and the added path is blocked. The missing entry is the one reported.
             d.textures()[SPRITE_PART] = "textures/none.png";
             d.add("assets/maps/plaza/lot/navigation_mask.png", "textures/spare.png");
             return d.zip();
         },
         "BAD TEXTURE ENTRY"},
        {"not a zip", [](PackDraft&) { return Bytes{'P', 'K', 3, 4, 0, 0}; }, "ARCHIVE"},
        {"manifest not an object",
         [](PackDraft&) {
             return testing::write_raw_zip({{"pack.json", Bytes{'[', '1', ']'}}});
         },
         "MANIFEST"},
        {"manifest not UTF-8",
         [](PackDraft&) {
             // 0xFF cannot occur in UTF-8; the other bytes would form a small JSON object.
             return testing::write_raw_zip({{"pack.json", Bytes{'{', '"', 0xFF, '"', ':', '1', '}'}}});
         },
         "MANIFEST"},
        {"manifest empty",
         [](PackDraft&) {
             return testing::write_raw_zip({{"pack.json", Bytes{}}});
         },
         "MANIFEST"},
        {"no manifest",
         [](PackDraft&) {
             return testing::write_raw_zip({{"textures/a.png", png()}});
         },
         "MANIFEST"},
    };
    for (const Case& c : cases) {
        // The builders change the draft, so each row needs a new one.
        PackDraft draft;
        EXPECT_EQ(outcome(c.build(draft)), c.expected) << c.name;
    }
}

TEST(PackArchive, TexturePathAndEntryRules) {
    // The leading assets/ and the extension are matched with exact case, but the blocked names are
    // not: Collision.png and Structure_Masks are refused in spite of their capitals.
    const std::vector<std::pair<std::string, bool>> paths{
        {"assets/sprites/special/star.png", true},
        {"assets/maps/plaza/collisions/lot.png", true},
        {"Assets/sprites/special/star.png", false},
        {"sprites/special/star.png", false},
        {"assets/sprites/special/star.PNG", false},
        {"assets/../star.png", false},
        {"assets\\sprites\\star.png", false},
        {"assets/maps/plaza/lot/Collision.png", false},
        {"assets/maps/plaza/lot/structure_mask.png", false},
        {"assets/maps/plaza/lot/navigation.png", false},
        {"assets/maps/plaza/Structure_Masks/lot.png", false},
        {"assets/maps/plaza/collision_masks/lot.png", false},
    };
    for (const auto& [path, allowed] : paths)
        EXPECT_EQ(ResourcePackArchive::is_allowed_texture_path(path), allowed) << path;
    // The explicit length of 15 keeps the NUL inside the string; a plain literal would stop at
    // "textures/a" and test a different name. Subfolders below textures/ are allowed, and .png
    // must be the very end of the name.
    const std::vector<std::pair<std::string, bool>> entries{
        {"textures/a.png", true},    {"textures/deep/er/a.png", true}, {"", false},
        {"/textures/a.png", false},  {"textures/a.png.txt", false},    {std::string("textures/a\0.png", 15), false},
        {"textures/a\n.png", false}, {"textures/a\x7F.png", false},
    };
    for (const auto& [name, allowed] : entries)
        EXPECT_EQ(ResourcePackArchive::is_allowed_archive_entry(name), allowed) << name;
}

// Calls validate_manifest with a reader and a manifest that do not belong together. Through
// open_memory an archive without pack.json fails earlier, with MANIFEST.
TEST(PackArchive, ManifestMissingFromTheListIsItsOwnReason) {
    plume::ZipReader reader;
    ASSERT_TRUE(reader.open_memory(testing::write_raw_zip({{"textures/ground.png", png()}})));
    PackDraft d;
    d.entries.pop_back();
    // The manifest also lists torso.png, which this reader lacks, so the missing pack.json is
    // noticed before the entries are looked up.
    EXPECT_EQ(ResourcePackArchive::validate_manifest(reader, d.manifest, "high", "1.0").error, "MANIFEST MISSING");
    // No expected version skips the version rule.
    d.manifest["version"] = "other";
    // Bring the manifest in line with the single entry left, so that the version is the one thing
    // out of the ordinary.
    d.textures().erase(SPRITE_PART);
    d.manifest.erase("texture_count");
    plume::ZipReader full;
    ASSERT_TRUE(full.open_memory(d.zip()));
    EXPECT_TRUE(ResourcePackArchive::validate_manifest(full, d.manifest, "high", "").ok);
}

TEST(PackArchive, OpenedFromAFileItKeepsTheManifestAndReadsImages) {
    testing::TempDir dir;
    PackDraft d;
    // A 3 by 5 image differs from the 2 by 2 one in png(), so the sizes checked below show that
    // the ground path led to its own entry.
    d.entries.front().second = testing::solid_png(3, 5, plume::Color(0, 1, 0, 1));
    ASSERT_TRUE(testing::write_pack_file(dir.file("high-1.0.mbrp"), d.zip()));
    PackValidation result;
    const auto archive = ResourcePackArchive::open_file(dir.file("high-1.0.mbrp"), "high", "1.0", &result);
    ASSERT_TRUE(archive) << result.error;
    EXPECT_EQ(result.texture_count, 2u);
    EXPECT_EQ(archive->manifest().pack_key, "high");
    EXPECT_EQ(archive->manifest().version, "1.0");
    ASSERT_EQ(archive->manifest().textures.size(), 2u);
    EXPECT_EQ(archive->manifest().textures[0].first, ROOM_GROUND);
    plume::Image image;
    ASSERT_TRUE(archive->read_texture_image(ROOM_GROUND, image));
    EXPECT_EQ(image.width(), 3);
    EXPECT_EQ(image.height(), 5);
    EXPECT_FALSE(archive->read_texture_image("assets/sprites/special/none.png", image));
    // Nothing was unpacked beside the archive.
    EXPECT_EQ(plume::list_dir(dir.path()), std::vector<std::string>{"high-1.0.mbrp"});
    EXPECT_EQ(outcome(*plume::read_bytes_file(dir.file("high-1.0.mbrp"))), "OK");
    // result still holds the earlier success, so a failed open has to write its own reason over
    // it.
    EXPECT_FALSE(ResourcePackArchive::open_file(dir.file("missing.mbrp"), "high", "1.0", &result));
    EXPECT_EQ(result.error, "ARCHIVE");
}

TEST(PackArchive, AnEntryThatIsNoPngPassesButYieldsNoImage) {
    PackDraft d;
    // Text under a .png name meets the name rules, and the content is not examined until the image
    // is asked for. One unreadable texture leaves the other usable.
    d.entries.front().second = Bytes{'n', 'o', 't', ' ', 'p', 'n', 'g'};
    const auto archive = ResourcePackArchive::open_memory(d.zip(), "high", "1.0");
    ASSERT_TRUE(archive);
    plume::Image image;
    EXPECT_FALSE(archive->read_texture_image(ROOM_GROUND, image));
    EXPECT_TRUE(archive->read_texture_image(SPRITE_PART, image));
}

// Names are taken as stored: a NUL does not end them, so "textures/ground.png\0..." is not
// "textures/ground.png".
// The pack maker and the loader share one set of rules: the pack the build makes for the local
// service opens and every texture it lists decodes.
TEST(PackArchive, TheBuildsHighPackPassesTheLoadersRules) {
    PackValidation result;
    // The pack has to exist in the build folder before this test runs, under this name and with
    // version "1" in its manifest.
    const auto archive = ResourcePackArchive::open_file(std::string(MARROWBY_BUILD_DIR) + "/service_packs/high-1.mbrp",
                                                        "high", "1", &result);
    ASSERT_TRUE(archive) << result.error;
    // An empty list would let the loop below pass having checked nothing.
    EXPECT_GT(result.texture_count, 0u);
    for (const auto& [path, entry] : archive->manifest().textures) {
        plume::Image image;
        EXPECT_TRUE(archive->read_texture_image(path, image)) << path << " from " << entry;
    }
}

TEST(PackSafeReading, NulOrControlCharacterInAnEntryName) {
    // 24 counts the 19 characters of "textures/ground.png", the NUL and the 4 of ".exe".
    const std::string nul_name("textures/ground.png\0.exe", 24);
    struct Case {
        const char* name;
        std::string stored;  // the archive's name for the ground texture
        std::string listed;  // the manifest's
        const char* expected;
    };
    // The second row depends on full-length names: the listed name is well formed and would be
    // found if the stored one were cut at its NUL. The other two rows list the very name that is
    // stored, so the name rule must refuse it.
    const std::vector<Case> cases{
        {"manifest names the stored name with its NUL", nul_name, nul_name, "BAD TEXTURE ENTRY"},
        {"manifest names the part before the NUL", nul_name, "textures/ground.png", "BAD TEXTURE ENTRY"},
        {"manifest names a control character", "textures/gro\x01und.png", "textures/gro\x01und.png",
         "BAD TEXTURE ENTRY"},
    };
    for (const Case& c : cases) {
        PackDraft d;
        d.textures()[ROOM_GROUND] = c.listed;
        d.entries.front().first = c.stored;
        EXPECT_EQ(outcome(d.raw()), c.expected) << c.name;
    }
    // Beside a valid pack, an unlisted NUL-named entry is an extra file.
    PackDraft d;
    // The 15 bytes are "textures/x.png" and one NUL. Both listed textures stay in place, so the
    // new name is merely unlisted.
    d.entries.emplace_back(std::string("textures/x.png\0", 15), png());
    EXPECT_EQ(outcome(d.raw()), "EXTRA FILE");
}

TEST(PackSafeReading, EntryDeclaringOneKibThatInflatesPastCap) {
    PackDraft d;
    const std::string text = plume::json_write(d.manifest);
    // One MiB above the cap, in zeros so that it deflates to very little; the size assertion below
    // confirms that the whole archive stays under 1 MiB.
    const Bytes bomb(MAX_PACK_ENTRY_BYTES + (size_t{1} << 20), 0);
    // The last two fields of the ground entry ask for compression and for a declared size of 1024
    // in place of the real one. PackDraft's entries cannot carry them, so the archive is put
    // together here.
    const Bytes bytes = testing::write_raw_zip({{"pack.json", Bytes(text.begin(), text.end())},
                                                {"textures/ground.png", bomb, true, 1024},
                                                {"textures/torso.png", png()}});
    ASSERT_LT(bytes.size(), size_t{1} << 20);
    const auto archive = ResourcePackArchive::open_memory(bytes, "high", "1.0");
    ASSERT_TRUE(archive);  // images are not read while validating
    // The limit has to apply to the bytes that come out of inflation: judged by the declared 1024,
    // the entry would look small enough.
    EXPECT_EQ(archive->reader().read_entry("textures/ground.png", MAX_PACK_ENTRY_BYTES).status,
              plume::ZipReader::ReadStatus::TooLarge);
    plume::Image image;
    EXPECT_FALSE(archive->read_texture_image(ROOM_GROUND, image));
    EXPECT_TRUE(archive->read_texture_image(SPRITE_PART, image));
}

TEST(PackSafeReading, EntryCapCountsBytesAtTheLimitExactly) {
    const Bytes data(1000, 'x');
    plume::ZipReader reader;
    // The same data goes in compressed as "a" and uncompressed as "b", so both ways of reading
    // must count alike: 1000 bytes fit a limit of 1000 and exceed one of 999.
    ASSERT_TRUE(reader.open_memory(testing::write_raw_zip({{"a", data, true}, {"b", data}})));
    for (const char* name : {"a", "b"}) {
        EXPECT_EQ(reader.read_entry(name, 1000).status, plume::ZipReader::ReadStatus::Ok) << name;
        EXPECT_EQ(reader.read_entry(name, 1000).data, data) << name;
        EXPECT_EQ(reader.read_entry(name, 999).status, plume::ZipReader::ReadStatus::TooLarge) << name;
    }
    EXPECT_EQ(reader.read_entry("c", 1000).status, plume::ZipReader::ReadStatus::Missing);
}

TEST(PackSafeReading, ImageSidesPastTheCapAreNotDecoded) {
    struct Case {
        int width, height;
        bool decodes;
    };
    // 8192 is the longest side that decodes. The 8193 by 1 and 1 by 8193 images are tiny in area,
    // which shows that width and height are held to the limit separately and not through their
    // product.
    const std::vector<Case> cases{{20000, 20000, false}, {8193, 1, false}, {1, 8193, false}, {8192, 1, true}};
    for (const Case& c : cases) {
        PackDraft d;
        d.entries.front().second = testing::blank_grey_png(c.width, c.height);
        const auto archive = ResourcePackArchive::open_memory(d.zip(), "high", "1.0");
        ASSERT_TRUE(archive);
        plume::Image image;
        EXPECT_EQ(archive->read_texture_image(ROOM_GROUND, image), c.decodes) << c.width << " x " << c.height;
    }
}

}  // namespace
}  // namespace marrowby
