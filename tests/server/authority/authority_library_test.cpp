// The authority library as the server node opens it: by path, through its versioned entry.
#include <gtest/gtest.h>

#include <memory>

#include "plume/versioned_library.hpp"
#include "server/authority/authority_interface.hpp"

namespace marrowby {
namespace {

using Status = plume::VersionedLibrary::Status;

// The world is declared after the library, so it is destroyed first, while the library object that
// supplied its code still exists.
TEST(AuthorityLibrary, OpensByPathAndMakesWorlds) {
    plume::VersionedLibrary library(MARROWBY_AUTHORITY_LIBRARY);
    ASSERT_EQ(library.open<MarrowbyAuthorityEntry>(AUTHORITY_ENTRY_SYMBOL, AUTHORITY_INTERFACE_VERSION), Status::Loaded)
        << library.error();
    EXPECT_EQ(library.version(), AUTHORITY_INTERFACE_VERSION);
    const MarrowbyAuthorityEntry* entry = library.record<MarrowbyAuthorityEntry>();
    ASSERT_NE(entry->create_world, nullptr);
    std::unique_ptr<AuthorityWorld> world(entry->create_world());
    ASSERT_NE(world, nullptr);
    // A map name that cannot be found does not stop the set-up: the world still gets a match id
    // and takes players, who then start in "parking_lot". The lobby id has 9 characters, so it
    // stands whole in the match id.
    world->configure("lobby-abc", plume::Dictionary{{"map", "no_such_map"}}, 11);
    EXPECT_EQ(world->match_id().rfind("mbm_lobby-abc_", 0), 0u);
    world->add_player(3, "Three", "host", {}, 9);
    EXPECT_EQ(world->player_record(3).get_string("id"), "acct:3");
    EXPECT_EQ(world->player_record(3).get_string("room"), "parking_lot");
}

TEST(AuthorityLibrary, RefusalsAreTold) {
    plume::VersionedLibrary other(MARROWBY_AUTHORITY_LIBRARY);
    // A version mismatch still tells which version was found, but record() stays null, so a caller
    // cannot use an entry laid out for another version.
    EXPECT_EQ(other.open<MarrowbyAuthorityEntry>(AUTHORITY_ENTRY_SYMBOL, AUTHORITY_INTERFACE_VERSION + 1),
              Status::OtherVersion);
    EXPECT_EQ(other.version(), AUTHORITY_INTERFACE_VERSION);
    EXPECT_EQ(other.record<MarrowbyAuthorityEntry>(), nullptr);
    plume::VersionedLibrary no_entry(MARROWBY_AUTHORITY_LIBRARY);
    // The version asked for is the right one here, so the unknown symbol name alone causes the
    // refusal.
    EXPECT_EQ(no_entry.open<MarrowbyAuthorityEntry>("marrowby_bundle_entry", AUTHORITY_INTERFACE_VERSION),
              Status::NoEntry);
    plume::VersionedLibrary missing("/nonexistent/libmarrowby_authority_runtime.so");
    EXPECT_EQ(missing.open<MarrowbyAuthorityEntry>(AUTHORITY_ENTRY_SYMBOL, AUTHORITY_INTERFACE_VERSION),
              Status::Missing);
    // The path names a real file that is not a library, which keeps NotLoadable apart from
    // Missing.
    plume::VersionedLibrary not_a_library(std::string(MARROWBY_FIXTURES_DIR) + "/maps/authority_yard/map.json");
    EXPECT_EQ(not_a_library.open<MarrowbyAuthorityEntry>(AUTHORITY_ENTRY_SYMBOL, AUTHORITY_INTERFACE_VERSION),
              Status::NotLoadable);
    EXPECT_FALSE(not_a_library.error().empty());
}

}  // namespace
}  // namespace marrowby
