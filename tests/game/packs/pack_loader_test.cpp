/*
 * Exercises the pack loader against real files in a temporary user folder. UserFolder writes
 * archives and the JSON state file, start() builds a loader over them, and many tests change those
 * files and then start again or question the same loader. An install records an archive's hash,
 * size and version; a selection is saved and opens a chain in which ultra comes before high, with
 * the bundled base as the last resort; get_texture walks that chain. The closing tests cover paths
 * that leave the packs folder and the hash kept per file.
 */
#include "game/resource_pack_loader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/resource_packs.hpp"
#include "plume/crypto.hpp"
#include "plume/files.hpp"
#include "plume/json.hpp"
#include "support/pack_writer.hpp"
#include "support/temp_dir.hpp"

namespace marrowby {
namespace {

using plume::Color;
using plume::Dictionary;
using testing::Bytes;

// GROUND is in both test packs, TORSO in high alone and STAR in ultra alone, so the colour of a
// lookup tells which pack answered: red for high, blue for ultra.
const std::string GROUND = "assets/maps/plaza/lot/ground.png";
const std::string TORSO = "assets/sprites/humanoid/down/torso_guard.png";
const std::string STAR = "assets/sprites/special/star.png";
const Color RED(1, 0, 0, 1);
const Color BLUE(0, 0, 1, 1);

Bytes high_pack(const std::string& version = "1.0") {
    return testing::make_pack("high", version, {{GROUND, RED}, {TORSO, RED}});
}
Bytes ultra_pack(const std::string& version = "2.0") {
    return testing::make_pack("ultra", version, {{GROUND, BLUE}, {STAR, BLUE}, {"assets/shop_icons_v2/bat.png", BLUE}});
}

// A missing texture gives the default colour instead of a null dereference, so a failed lookup
// appears as an ordinary mismatch.
Color color_of(const plume::TextureRef& texture) { return texture ? texture->image().get_pixel(0, 0) : Color(); }

// A user data folder with its packs folder, and loaders started over it.
struct UserFolder {
    // dir has to be declared first: the two paths below are built from it, and members are
    // initialised in order of declaration.
    testing::TempDir dir{"marrowby-packs"};
    std::string packs = dir.path() + "/resource_packs";
    std::string state_file = dir.path() + "/marrowby_resource_packs.json";

    UserFolder() { plume::make_dirs(packs); }

    // Constructing a loader reads the state file and opens the saved chain, so what a test writes
    // beforehand is what the loader begins with.
    std::unique_ptr<ResourcePackLoader> start(const MarrowbyPersistence::FileOps* ops = nullptr) const {
        return std::make_unique<ResourcePackLoader>(ResourcePackLoader::Options{dir.path(), ops});
    }
    std::string put(const std::string& name, const Bytes& bytes) const {
        const std::string path = packs + "/" + name;
        EXPECT_TRUE(plume::write_bytes_file(path, bytes));
        return path;
    }
    // Written into the packs folder and installed as a download would hand it over.
    bool install(ResourcePackLoader& loader, const std::string& key, const std::string& version,
                 const Bytes& bytes) const {
        // Tests that touch the archive afterwards rebuild this name by hand, for example
        // high-1.0.mbrp.
        const std::string path = put(key + "-" + version + ".mbrp", bytes);
        return loader.install_verified_pack(key, version, path, plume::sha256_hex(bytes), int64_t(bytes.size()));
    }
    // Read from disk at each call, so it shows what was saved and not what a loader holds. A
    // missing file gives an empty Dictionary.
    Dictionary state() const {
        const auto text = plume::read_text_file(state_file);
        return text ? plume::json_parse_value(*text).as_dictionary() : Dictionary();
    }
    void write_state(const Dictionary& state) const {
        // A failed ASSERT_TRUE leaves this helper but not the calling test, which carries on with
        // the failure recorded.
        ASSERT_TRUE(plume::write_text_file(state_file, plume::json_write(state)));
    }
    void set_selection(const std::string& key) const {
        Dictionary s = state();
        // Without version 2 the next start would migrate the file, and that resets the selection
        // to base. The rest of the stored state is kept, install records included.
        s["state_version"] = 2;
        s["selected_pack"] = key;
        write_state(s);
    }
};

// Overwrites one byte in place: same inode, same size; the modification time is put back when asked.
void alter_in_place(const std::string& path, bool keep_mtime) {
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    const int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    uint8_t byte = 0;
    const off_t at = before.st_size / 2;
    ASSERT_EQ(::pread(fd, &byte, 1, at), 1);
    // Flipping all eight bits gives a different value whatever the byte was.
    byte ^= 0xFF;
    ASSERT_EQ(::pwrite(fd, &byte, 1, at), 1);
    ::close(fd);
    if (keep_mtime) {
        // Both times go back to the values read before the write. The inode's change time cannot
        // be set this way and still moves, so it must stay out of the file identity for the cached
        // answer to stand.
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
}

TEST(PackLoader, NoStateFileMeansBaseAndNothingOpen) {
    UserFolder user;
    const auto loader = user.start();
    EXPECT_EQ(loader->selected_pack(), "base");
    EXPECT_TRUE(loader->active_chain().empty());
    EXPECT_EQ(loader->boot_status(), "BASE BUNDLED // PHONE-SAFE");
    for (const std::string& path : {GROUND, TORSO, STAR, std::string("")}) EXPECT_FALSE(loader->get_texture(path));
    EXPECT_EQ(loader->active_version("base"), "bundled");
    EXPECT_TRUE(loader->is_active_current("base", "anything"));
    EXPECT_FALSE(loader->is_installed("high"));
    EXPECT_TRUE(loader->installed_info("high").empty());
    // A start with nothing to migrate must not create a file.
    EXPECT_FALSE(plume::file_exists(user.state_file));
}

TEST(PackLoader, VersionOneStateMigration) {
    UserFolder user;
    // Three bytes that are no archive: the clean-up removes the file by its record and does not
    // depend on its content.
    const std::string base_archive = user.put("base-old.mbrp", Bytes{1, 2, 3});
    // The absent state_version marks the old form. Migration sends even a "high" selection back to
    // base, removes the base record with its file, and carries unrelated keys such as player_note
    // over.
    user.write_state(
        Dictionary{{"selected_pack", "high"},
                   {"player_note", "kept"},
                   {"installed", Dictionary{{"base", Dictionary{{"path", base_archive}, {"version", "0"}}}}}});
    const auto loader = user.start();
    EXPECT_EQ(loader->selected_pack(), "base");
    EXPECT_FALSE(plume::file_exists(base_archive));
    const Dictionary saved = user.state();
    EXPECT_EQ(saved.get("state_version", 0).as_int(), 2);
    EXPECT_EQ(saved.get("selected_pack", "").as_string(), "base");
    EXPECT_EQ(saved.get("player_note", "").as_string(), "kept");
    EXPECT_FALSE(saved.get("installed", Dictionary()).as_dictionary().has("base"));
}

TEST(PackLoader, EarlyLoadChainTable) {
    // high and ultra say what is installed, and selected is written into the state file. The last
    // three fields are expected after a start: the opened chain, the selection saved back, and the
    // status text.
    struct Case {
        const char* name;
        bool high, ultra, alter_ultra;
        const char* selected;
        std::vector<std::string> chain;
        const char* stored;
        const char* status;
    };
    // The override number belongs to the first pack in the chain and not to the union: ultra over
    // high reports 3, although the two packs cover 4 different paths. An altered ultra steps down
    // to high when that is installed, while an unknown name goes straight to base even with both
    // packs present.
    const std::vector<Case> cases{
        {"high", true, false, false, "high", {"high"}, "high", "HIGH ACTIVE // 2 OVERRIDES // BASE FALLBACK"},
        {"high missing", false, false, false, "high", {}, "base", "HIGH MISSING OR INVALID // USING BASE"},
        {"ultra and high",
         true,
         true,
         false,
         "ultra",
         {"ultra", "high"},
         "ultra",
         "ULTRA ACTIVE // 3 OVERRIDES // HIGH + BASE FALLBACK"},
        {"ultra only", false, true, false, "ultra", {"ultra"}, "ultra", "ULTRA ACTIVE // 3 OVERRIDES // BASE FALLBACK"},
        {"ultra altered on disk",
         true,
         true,
         true,
         "ultra",
         {"high"},
         "high",
         "ULTRA MISSING OR INVALID // USING HIGH"},
        {"ultra and high missing", false, false, false, "ultra", {}, "base", "ULTRA MISSING OR INVALID // USING BASE"},
        {"selection in capitals",
         true,
         false,
         false,
         " HIGH ",
         {"high"},
         "high",
         "HIGH ACTIVE // 2 OVERRIDES // BASE FALLBACK"},
        {"unknown selection", true, true, false, "mega", {}, "base", "BASE BUNDLED // PHONE-SAFE"},
    };
    for (const Case& c : cases) {
        UserFolder user;
        {
            // This loader lives just long enough to install; the one under test must meet the
            // finished files at its start.
            const auto installer = user.start();
            if (c.high) {
                ASSERT_TRUE(user.install(*installer, "high", "1.0", high_pack())) << c.name;
            }
            if (c.ultra) {
                ASSERT_TRUE(user.install(*installer, "ultra", "2.0", ultra_pack())) << c.name;
            }
        }
        // Done after the install has recorded the hash, so the file no longer fits its record
        // though its size is the same.
        if (c.alter_ultra) alter_in_place(user.packs + "/ultra-2.0.mbrp", false);
        user.set_selection(c.selected);
        const auto loader = user.start();
        EXPECT_EQ(loader->active_chain(), c.chain) << c.name;
        EXPECT_EQ(loader->boot_status(), c.status) << c.name;
        EXPECT_EQ(loader->selected_pack(), c.stored) << c.name;
        // A fallback has to reach the file too, or the next start would read the old selection
        // again.
        EXPECT_EQ(user.state().get("selected_pack", "").as_string(), c.stored) << c.name;
    }
}

TEST(PackLoader, LookupTakesUltraBeforeHighAndFallsThroughBadEntries) {
    Dictionary bad_ultra_manifest =
        testing::pack_manifest("ultra", "2.0", {{GROUND, "textures/ground.png"}, {STAR, "textures/star.png"}});
    // ground.png is two bytes of text. The install accepts that, because validation does not
    // decode images; the fault comes to light at the lookup.
    const Bytes bad_ultra = testing::write_pack_zip(
        bad_ultra_manifest,
        {{"textures/ground.png", Bytes{'n', 'o'}}, {"textures/star.png", testing::solid_png(2, 2, BLUE)}});
    for (const bool ultra_decodes : {true, false}) {
        UserFolder user;
        auto loader = user.start();
        ASSERT_TRUE(user.install(*loader, "high", "1.0", high_pack()));
        ASSERT_TRUE(user.install(*loader, "ultra", "2.0", ultra_decodes ? ultra_pack() : bad_ultra));
        ASSERT_TRUE(loader->select_pack("ultra"));
        const plume::TextureRef ground = loader->get_texture(GROUND);
        // A pack that lists a path but cannot decode it must not end the search: with the bad
        // ultra, the red texture from high is returned.
        EXPECT_EQ(color_of(ground), ultra_decodes ? BLUE : RED) << ultra_decodes;
        EXPECT_EQ(loader->get_texture(GROUND), ground) << "served from the cache";
        EXPECT_EQ(color_of(loader->get_texture(TORSO)), RED);
        EXPECT_EQ(color_of(loader->get_texture(STAR)), BLUE);
        EXPECT_FALSE(loader->get_texture("assets/sprites/special/none.png"));
        // ultra lacks TORSO, so the answer has to come from further down the chain.
        EXPECT_TRUE(loader->has_texture(TORSO));
        EXPECT_FALSE(loader->has_texture("assets/sprites/special/none.png"));
    }
}

TEST(PackLoader, SelectCases) {
    UserFolder user;
    auto loader = user.start();
    std::vector<std::string> applied;
    // The three refused selections in this part must add nothing here, which the comparison with
    // {"high", "base"} confirms.
    loader->connect("pack_applied", [&](const plume::Array& args) { applied.push_back(args[0].as_string()); });
    EXPECT_FALSE(loader->select_pack("high")) << "not installed";
    ASSERT_TRUE(user.install(*loader, "high", "1.0", high_pack()));
    EXPECT_EQ(loader->selected_pack(), "base") << "an install changes no selection";
    EXPECT_TRUE(loader->select_pack(" High"));
    EXPECT_EQ(loader->selected_pack(), "high");
    EXPECT_EQ(color_of(loader->get_texture(GROUND)), RED);
    EXPECT_FALSE(loader->select_pack("mega"));
    EXPECT_FALSE(loader->select_pack("ultra"));
    EXPECT_EQ(loader->active_version("base"), "") << "base while high is selected";
    EXPECT_EQ(loader->active_version("high"), "1.0");
    EXPECT_TRUE(loader->select_pack("BASE"));
    EXPECT_TRUE(loader->active_chain().empty());
    EXPECT_EQ(applied, (std::vector<std::string>{"high", "base"}));

    // A record whose version the archive's manifest does not have: the archive still hashes, so
    // the select succeeds, and the early load falls back.
    Dictionary state = user.state();
    state["installed"].as_dictionary()["high"].as_dictionary()["version"] = "9.9";
    user.write_state(state);
    // A new loader is needed to read the edited record. The old connection goes with the old
    // loader, hence the second connect.
    loader = user.start();
    applied.clear();
    loader->connect("pack_applied", [&](const plume::Array& args) { applied.push_back(args[0].as_string()); });
    // True means that the choice was accepted, not that the pack opened. Version 9.9 then fails
    // against the manifest, and pack_applied names base, the pack in effect, instead of the one
    // requested.
    EXPECT_TRUE(loader->select_pack("high"));
    EXPECT_EQ(loader->selected_pack(), "base");
    EXPECT_EQ(loader->boot_status(), "HIGH MISSING OR INVALID // USING BASE");
    EXPECT_EQ(applied, std::vector<std::string>{"base"});
}

TEST(PackLoader, RemoveCases) {
    UserFolder user;
    auto loader = user.start();
    ASSERT_TRUE(user.install(*loader, "high", "1.0", high_pack()));
    ASSERT_TRUE(user.install(*loader, "ultra", "2.0", ultra_pack()));
    ASSERT_TRUE(loader->select_pack("ultra"));
    EXPECT_FALSE(loader->remove_pack("base"));
    EXPECT_FALSE(loader->remove_pack("mega"));

    // High goes while ultra stays the selection.
    EXPECT_TRUE(loader->remove_pack("high"));
    EXPECT_EQ(loader->selected_pack(), "ultra");
    // The chain was ultra, then high. Removing high must take it out of the chain although the
    // selection is unchanged.
    EXPECT_EQ(loader->active_chain(), std::vector<std::string>{"ultra"});
    EXPECT_FALSE(plume::file_exists(user.packs + "/high-1.0.mbrp"));
    EXPECT_FALSE(loader->remove_pack("high")) << "no record left";

    // Ultra goes while selected and high is back: the selection steps down to high.
    ASSERT_TRUE(user.install(*loader, "high", "1.0", high_pack()));
    std::vector<std::string> applied;
    // Connected late, so the list leaves out the selection of ultra made above.
    loader->connect("pack_applied", [&](const plume::Array& args) { applied.push_back(args[0].as_string()); });
    EXPECT_TRUE(loader->remove_pack("ultra"));
    EXPECT_EQ(loader->selected_pack(), "high");
    EXPECT_EQ(loader->active_chain(), std::vector<std::string>{"high"});
    EXPECT_FALSE(plume::file_exists(user.packs + "/ultra-2.0.mbrp"));
    EXPECT_TRUE(loader->installed_info("ultra").empty());
    EXPECT_EQ(applied, std::vector<std::string>{"high"});
    EXPECT_EQ(user.state().get("selected_pack", "").as_string(), "high");
}

TEST(PackLoader, InstallChecksTheHandedOverFile) {
    UserFolder user;
    auto loader = user.start();
    const Bytes bytes = high_pack();
    const std::string path = user.put("high-1.0.mbrp", bytes);
    const std::string hash = plume::sha256_hex(bytes);
    std::string upper = hash;
    // The cast keeps negative char values away from toupper, which does not accept them.
    for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    const int64_t size = int64_t(bytes.size());
    struct Case {
        const char* name;
        std::string key, version, path, sha256;
        int64_t size;
        std::string format;
        bool ok;
    };
    // The same bytes with the right hash and size, so the place is the one ground for refusing
    // this copy.
    const std::string outside = user.dir.file("high-1.0.mbrp");
    ASSERT_TRUE(plume::write_bytes_file(outside, bytes));
    // Each refused row changes one argument of a call that would succeed. The version and key rows
    // fail because the archive's own manifest says high 1.0, even though hash and size fit.
    const std::vector<Case> cases{
        {"size one byte over", "high", "1.0", path, hash, size + 1, "mbrp", false},
        {"size one byte under", "high", "1.0", path, hash, size - 1, "mbrp", false},
        {"another version", "high", "1.1", path, hash, size, "mbrp", false},
        {"another key", "ultra", "1.0", path, hash, size, "mbrp", false},
        {"base", "base", "1.0", path, hash, size, "mbrp", false},
        {"format pck", "high", "1.0", path, hash, size, "pck", false},
        {"empty version", "high", "", path, hash, size, "mbrp", false},
        {"short hash", "high", "1.0", path, hash.substr(1), size, "mbrp", false},
        {"other hash", "high", "1.0", path, plume::sha256_hex(std::string("x")), size, "mbrp", false},
        {"missing file", "high", "1.0", user.packs + "/none.mbrp", hash, size, "mbrp", false},
        {"outside the packs folder", "high", "1.0", outside, hash, size, "mbrp", false},
        {"upper-case hash, key and format with blanks", " HIGH ", "1.0", path, " " + upper + " ", size, " MBRP", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(loader->install_verified_pack(c.key, c.version, c.path, c.sha256, c.size, c.format), c.ok) << c.name;
    // This record comes from the last row, the accepted one: the hash was stored in lower case and
    // without blanks. The single record counted below shows that the refusals saved none.
    const Dictionary record = loader->installed_info("high");
    EXPECT_EQ(record.get("sha256", "").as_string(), hash);
    EXPECT_EQ(record.get("version", "").as_string(), "1.0");
    EXPECT_EQ(record.get("format", "").as_string(), "mbrp");
    EXPECT_EQ(record.get("size_bytes", 0).as_int(), size);
    EXPECT_EQ(record.get("texture_count", 0).as_int(), 2);
    EXPECT_EQ(user.state().get("installed", Dictionary()).as_dictionary().size(), 1u);
    EXPECT_TRUE(loader->is_installed("high"));
}

TEST(PackLoader, InstalledCurrentAgainstActiveCurrent) {
    UserFolder user;
    auto loader = user.start();
    ASSERT_TRUE(user.install(*loader, "high", "1.0", high_pack("1.0")));
    ASSERT_TRUE(loader->select_pack("high"));
    EXPECT_TRUE(loader->is_active_current("high", "1.0"));
    // The new archive has its own name, high-1.1.mbrp, and takes over the record while the chain
    // stays on 1.0. Installed and active version differ until select_pack opens the chain again.
    ASSERT_TRUE(user.install(*loader, "high", "1.1", high_pack("1.1")));
    EXPECT_TRUE(loader->is_installed_current("high", "1.1"));
    EXPECT_FALSE(loader->is_installed_current("high", "1.0"));
    EXPECT_FALSE(loader->is_active_current("high", "1.1")) << "until selected again";
    EXPECT_TRUE(loader->is_active_current("high", "1.0"));
    EXPECT_EQ(loader->installed_version("high"), "1.1");
    EXPECT_TRUE(loader->select_pack("high"));
    EXPECT_TRUE(loader->is_active_current("high", "1.1"));
    // active_version("base") is an empty string while high is selected, so comparing versions
    // alone would give true here; base also has to be the selection.
    EXPECT_FALSE(loader->is_active_current("base", ""));
}

TEST(PackLoader, UnwritableStateFileFailsInstallSelectAndRemove) {
    UserFolder user;
    {
        auto loader = user.start();
        ASSERT_TRUE(user.install(*loader, "high", "1.0", high_pack()));
    }
    // Keeps the real operations but one, so a save fails at its open. ops is declared before the
    // loader that gets its address and therefore outlives it.
    MarrowbyPersistence::FileOps ops = MarrowbyPersistence::FileOps::posix();
    ops.open_for_write = [](const std::string&) { return -1; };
    auto loader = user.start(&ops);
    const Bytes ultra = ultra_pack();
    // put() does not go through these operations, so the archive itself arrives intact and the
    // refusal comes from saving the record.
    EXPECT_FALSE(user.install(*loader, "ultra", "2.0", ultra));
    EXPECT_FALSE(loader->select_pack("high"));
    EXPECT_FALSE(loader->select_pack("base"));
    EXPECT_FALSE(loader->remove_pack("high"));
    // The state has to be saved before the archive is deleted. In the opposite order a failed save
    // would leave a record pointing at a file that is gone.
    EXPECT_TRUE(plume::file_exists(user.packs + "/high-1.0.mbrp")) << "nothing deleted on a failed save";
    EXPECT_TRUE(loader->active_chain().empty()) << "the chain was not reopened";
    // The file on disk is the one from before.
    EXPECT_EQ(user.state().get("selected_pack", "").as_string(), "base");
    EXPECT_TRUE(user.state().get("installed", Dictionary()).as_dictionary().has("high"));
}

TEST(PackLoader, FillsTheFacadeAndClearsItWhenGone) {
    UserFolder user;
    {
        auto loader = user.start();
        ASSERT_TRUE(user.install(*loader, "high", "1.0", high_pack()));
        // From here on the static MarrowbyResourcePacks calls answer through this loader, until
        // the block ends and destroys it.
        loader->register_with_facade();
        EXPECT_TRUE(MarrowbyResourcePacks::is_installed("high"));
        EXPECT_TRUE(MarrowbyResourcePacks::is_installed_current("high", "1.0"));
        EXPECT_TRUE(MarrowbyResourcePacks::select_pack("high"));
        EXPECT_EQ(MarrowbyResourcePacks::selected_pack(), "high");
        EXPECT_TRUE(MarrowbyResourcePacks::is_active_current("high", "1.0"));
        EXPECT_EQ(MarrowbyResourcePacks::boot_status(), "HIGH ACTIVE // 2 OVERRIDES // BASE FALLBACK");
        EXPECT_EQ(color_of(MarrowbyResourcePacks::get_texture(GROUND)), RED);
        EXPECT_TRUE(MarrowbyResourcePacks::remove_pack("high"));
        EXPECT_EQ(MarrowbyResourcePacks::selected_pack(), "base");
        // A pack must be active when the loader goes. With base selected, as after the removal
        // above, the null texture and the base status checked below would hold even without any
        // clearing.
        ASSERT_TRUE(user.install(*loader, "high", "1.0", high_pack()));
        ASSERT_TRUE(MarrowbyResourcePacks::select_pack("high"));
    }
    EXPECT_FALSE(MarrowbyResourcePacks::get_texture(GROUND));
    EXPECT_EQ(MarrowbyResourcePacks::boot_status(), "BASE BUNDLED // PHONE-SAFE");
    EXPECT_FALSE(MarrowbyResourcePacks::is_installed("high"));
}

TEST(PackSafeReading, OpensAndDeletesOnlyInsideThePacksFolder) {
    namespace fs = std::filesystem;
    UserFolder user;
    const Bytes bytes = high_pack();
    const std::string outside = user.dir.file("elsewhere.mbrp");
    ASSERT_TRUE(plume::write_bytes_file(outside, bytes));
    const std::string link = user.packs + "/high-1.0.mbrp";
    // The link has the name and place of a proper pack and leads to bytes with the right hash, so
    // the location of its target is what must decide.
    fs::create_symlink(outside, link);
    const std::string hash = plume::sha256_hex(bytes);
    const Dictionary record{{"version", "1.0"},
                            {"sha256", hash},
                            {"size_bytes", int64_t(bytes.size())},
                            {"format", "mbrp"},
                            {"texture_count", 2}};
    auto with_path = [&](const std::string& path) {
        // A deep copy, since assigning through a shared Dictionary would put the last path into
        // both records.
        Dictionary r = record.duplicate(true);
        r["path"] = path;
        return r;
    };
    // A version-1 file whose base record and high record point out of the folder, one plainly and
    // one through a link inside it.
    user.write_state(Dictionary{{"selected_pack", "high"},
                                {"installed", Dictionary{{"base", with_path(outside)}, {"high", with_path(link)}}}});
    // The state has no version, so migration runs and meets the base record.
    // VersionOneStateMigration shows the same step deleting an archive that lies inside the
    // folder.
    auto loader = user.start();
    EXPECT_TRUE(plume::file_exists(outside)) << "the base record's archive lies outside: kept";
    EXPECT_TRUE(loader->active_chain().empty());
    // The empty chain above also follows from the selection going back to base; this line asks
    // about the linked record itself.
    EXPECT_FALSE(loader->is_installed("high"));
    EXPECT_FALSE(loader->install_verified_pack("high", "1.0", link, hash, int64_t(bytes.size())));
    // As text this path begins with the packs folder, but the .. leads out of it, so comparing
    // prefixes would not be enough.
    EXPECT_FALSE(
        loader->install_verified_pack("high", "1.0", user.packs + "/../elsewhere.mbrp", hash, int64_t(bytes.size())));
    Dictionary state = user.state();
    state["installed"].as_dictionary()["high"] = with_path(outside);
    user.write_state(state);
    loader = user.start();
    // Removal succeeds because the record goes; the file it names stays, since it lies outside the
    // folder.
    EXPECT_TRUE(loader->remove_pack("high"));
    EXPECT_TRUE(plume::file_exists(outside));
    // A "user://" record resolves inside the loader's own folder.
    const std::string inside = user.put("high-2.mbrp", bytes);
    // The file is called high-2.mbrp but its manifest says 1.0: the version is taken from the
    // manifest, and the name is free.
    ASSERT_TRUE(
        loader->install_verified_pack("high", "1.0", "user://resource_packs/high-2.mbrp", hash, int64_t(bytes.size())));
    EXPECT_TRUE(loader->select_pack("high"));
    EXPECT_EQ(loader->active_chain(), std::vector<std::string>{"high"});
    EXPECT_TRUE(loader->remove_pack("high"));
    EXPECT_FALSE(plume::file_exists(inside));
}

// The verified hash is kept per file identity, so the pack screen's per-frame questions cost a stat.
TEST(PackInstalledCache, VerifiedHashIsKeptUntilTheFileChanges) {
    // change acts on the archive after the loader has verified it, and installed is the answer
    // expected from that same loader afterwards.
    struct Case {
        const char* name;
        std::function<void(const std::string& path, const Bytes& bytes)> change;
        bool installed;
    };
    const std::vector<Case> cases{
        {"untouched", [](const std::string&, const Bytes&) {}, true},
        {"a byte changed, the time kept (the cached answer stands)",
         [](const std::string& path, const Bytes&) { alter_in_place(path, true); }, true},
        {"a byte changed, the time moved", [](const std::string& path, const Bytes&) { alter_in_place(path, false); },
         false},
        {"replaced by another file of the same size",
         [](const std::string& path, const Bytes& bytes) {
             // The replacement matches in size and modification time, and the rename brings in a
             // different inode. Size and time alone are therefore not enough to recognise a file.
             Bytes other = bytes;
             other[other.size() / 2] ^= 0xFF;
             ASSERT_TRUE(plume::write_bytes_file(path + ".new", other));
             struct stat st {};
             ASSERT_EQ(::stat(path.c_str(), &st), 0);
             const struct timespec times[2] = {st.st_atim, st.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, (path + ".new").c_str(), times, 0), 0);
             ASSERT_TRUE(plume::rename_file(path + ".new", path));
         },
         false},
        {"grown by a byte, the time kept",
         [](const std::string& path, const Bytes&) {
             struct stat st {};
             ASSERT_EQ(::stat(path.c_str(), &st), 0);
             // Appending keeps the inode, and the times are put back below, which leaves the size,
             // larger by one, as the telling difference.
             const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
             ASSERT_EQ(::write(fd, "x", 1), 1);
             ::close(fd);
             const struct timespec times[2] = {st.st_atim, st.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
         },
         false},
        {"removed", [](const std::string& path, const Bytes&) { plume::remove_file(path); }, false},
    };
    for (const Case& c : cases) {
        UserFolder user;
        auto loader = user.start();
        const Bytes bytes = high_pack();
        ASSERT_TRUE(user.install(*loader, "high", "1.0", bytes));
        // Makes sure that a verified hash is in the cache before the change. Without one, the
        // altered file would be hashed and the row that keeps the time could not stay true.
        ASSERT_TRUE(loader->is_installed("high")) << c.name;
        c.change(user.packs + "/high-1.0.mbrp", bytes);
        EXPECT_EQ(loader->is_installed("high"), c.installed) << c.name;
        EXPECT_EQ(loader->is_installed_current("high", "1.0"), c.installed) << c.name;
    }
}

TEST(PackInstalledCache, EarlyLoadHashesAtEveryOpenWhateverTheCacheSays) {
    UserFolder user;
    auto loader = user.start();
    ASSERT_TRUE(user.install(*loader, "high", "1.0", high_pack()));
    ASSERT_TRUE(loader->is_installed("high"));
    alter_in_place(user.packs + "/high-1.0.mbrp", true);
    EXPECT_TRUE(loader->is_installed("high")) << "the identity did not change";
    // Selecting relies on the kept hash and succeeds. Opening the chain then hashes the file
    // again, finds the mismatch and falls back to base.
    EXPECT_TRUE(loader->select_pack("high"));
    EXPECT_TRUE(loader->active_chain().empty());
    EXPECT_EQ(loader->boot_status(), "HIGH MISSING OR INVALID // USING BASE");
    EXPECT_FALSE(loader->is_installed("high")) << "the open's fresh hash replaced the cached one";
}

}  // namespace
}  // namespace marrowby
