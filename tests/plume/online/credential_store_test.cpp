/*
 * Exercises the credential store's file backend on a temporary folder. One test follows values
 * through set, get, replace and erase, then reopens the folder with a second store, checking file
 * modes and captured log lines on the way. The other offers names that would be awkward or
 * dangerous as file names, since an entry's name becomes its file's name.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "plume/credential_store.hpp"
#include "plume/files.hpp"
#include "plume/log.hpp"
#include "support/temp_dir.hpp"

using namespace plume;
using marrowby::testing::TempDir;

namespace {

// Gives only the permission bits, without the file type. A failed stat gives 0, which matches
// neither 0700 nor 0600, so a missing file fails the comparison.
mode_t mode_of(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

}  // namespace

TEST(CredentialStore, FileBackendRoundTripIsOwnerOnlyAndNeverLogsAValue) {
    TempDir dir;
    const std::string folder = dir.file("data/credentials");
    const std::string token = "tok_7f3a9c1e5b2d4a6f8e0c";
    LogCapture log;
    // A permissive umask must not widen the files.
    const mode_t old_mask = ::umask(0);
    {
        // This store ends with the block, so the later read through `again` cannot lean on
        // anything this object held in memory.
        CredentialStore store({.application = "marrowby", .folder = folder, .file_only = true});
        EXPECT_EQ(store.backend(), CredentialStore::Backend::FILES);
        EXPECT_FALSE(store.get("bearer_token").has_value());
        ASSERT_TRUE(store.set("bearer_token", token));
        ASSERT_TRUE(store.set("pair_secret", "first"));
        ASSERT_TRUE(store.set("pair_secret", "second"));
        EXPECT_EQ(store.get("bearer_token"), token);
        EXPECT_EQ(store.get("pair_secret"), "second");

        EXPECT_EQ(mode_of(folder), 0700u);
        EXPECT_EQ(mode_of(folder + "/bearer_token"), 0600u);
        EXPECT_EQ(mode_of(folder + "/pair_secret"), 0600u);
        // Only the two entries: no temporary file is left behind.
        EXPECT_EQ(list_dir(folder), (std::vector<std::string>{"bearer_token", "pair_secret"}));

        EXPECT_TRUE(store.erase("pair_secret"));
        // Erasing an entry that is already gone still reports success.
        EXPECT_TRUE(store.erase("pair_secret"));
        EXPECT_FALSE(store.get("pair_secret").has_value());
    }
    ::umask(old_mask);
    // A second store (the next run) reads what the first kept.
    CredentialStore again({.application = "marrowby", .folder = folder, .file_only = true});
    EXPECT_EQ(again.get("bearer_token"), token);

    EXPECT_TRUE(log.has_out("Plume credential storage: owner-only files"));
    for (const std::vector<std::string>& lines : {log.out(), log.err()})
        for (const std::string& line : lines) {
            EXPECT_EQ(line.find(token), std::string::npos) << line;
            EXPECT_EQ(line.find("second"), std::string::npos) << line;
        }
}

TEST(CredentialStore, NamesThatCouldLeaveTheFolderAreRefused) {
    TempDir dir;
    CredentialStore store({.application = "marrowby", .folder = dir.file("credentials"), .file_only = true});
    for (const char* name : {"", "../escape", "a/b", ".hidden", "sp ace", "new\nline"}) {
        EXPECT_FALSE(store.set(name, "v")) << name;
        EXPECT_FALSE(store.get(name).has_value()) << name;
    }
    // "../escape" inside the credentials folder would land here, right beside it.
    EXPECT_FALSE(file_exists(dir.file("escape")));
    // Dots, dashes, underscores and digits are allowed; ".hidden" above shows that a leading dot
    // is not.
    EXPECT_TRUE(store.set("ok_name-1.v2", "v"));
}
