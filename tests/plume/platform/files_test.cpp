/*
 * Runs the file helpers against a real temporary folder and the hashing functions against known
 * digests. Failures are expected as ordinary return values: false, an empty optional, an empty
 * list or an empty string. One test walks through the steps of replacing a saved file: write
 * beside it, sync, rename over it, then sync the folder. The digest of a file is compared with the
 * digest of the same bytes in memory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "plume/crypto.hpp"
#include "plume/files.hpp"
#include "support/temp_dir.hpp"

using marrowby::testing::TempDir;

TEST(Files, TextAndBytesRoundTrip) {
    TempDir dir{"plume-files"};
    // Line breaks, quotes and the two UTF-8 bytes C3 A4 must all come back unchanged.
    const std::string text = "{\"a\": 1}\nzweite Zeile \xC3\xA4\n";
    ASSERT_TRUE(plume::write_text_file(dir.file("t.json"), text));
    EXPECT_EQ(plume::read_text_file(dir.file("t.json")), text);
    ASSERT_TRUE(plume::write_text_file(dir.file("t.json"), "short"));  // truncates
    EXPECT_EQ(plume::read_text_file(dir.file("t.json")), "short");

    std::vector<uint8_t> bytes(70000);
    // The cast keeps the value modulo 256, so index 37 gives 259 and is stored as 3. As 7 is odd,
    // all 256 byte values occur, zero and line breaks among them.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    ASSERT_TRUE(plume::write_bytes_file(dir.file("b.bin"), bytes));
    EXPECT_EQ(plume::read_bytes_file(dir.file("b.bin")), bytes);

    ASSERT_TRUE(plume::write_text_file(dir.file("empty"), ""));
    // An empty file gives an optional holding "", which is not the same as the empty optional of a
    // missing file.
    EXPECT_EQ(plume::read_text_file(dir.file("empty")), "");
}

TEST(Files, FailuresAreValues) {
    TempDir dir{"plume-files"};
    // Writing does not create the parent folders; make_dirs() has to come first.
    EXPECT_FALSE(plume::write_text_file(dir.file("no/such/folder/x.txt"), "x"));
    EXPECT_FALSE(plume::read_text_file(dir.file("missing.txt")).has_value());
    EXPECT_FALSE(plume::read_bytes_file(dir.file("missing.bin")).has_value());
    EXPECT_FALSE(plume::read_text_file(dir.path()).has_value()) << "a folder is not a file";
    EXPECT_FALSE(plume::file_exists(dir.path()));
    EXPECT_FALSE(plume::file_exists(""));
    EXPECT_TRUE(plume::dir_exists(dir.path()));
    EXPECT_FALSE(plume::fsync_file(dir.file("missing.txt")));
    EXPECT_FALSE(plume::fsync_dir(dir.file("missing")));
    EXPECT_GT(plume::free_space_bytes(""), 0) << "the current folder";
}

TEST(Files, RenameReplacesAndRemoveReportsWhatHappened) {
    TempDir dir{"plume-files"};
    ASSERT_TRUE(plume::write_text_file(dir.file("save.tmp"), "new"));
    ASSERT_TRUE(plume::write_text_file(dir.file("save.json"), "old"));
    // The content is synced before the rename, so that after a crash the final name does not point
    // at data that never reached the disk. Syncing the folder afterwards is what makes the rename
    // itself durable.
    EXPECT_TRUE(plume::fsync_file(dir.file("save.tmp")));
    EXPECT_TRUE(plume::rename_file(dir.file("save.tmp"), dir.file("save.json")));
    EXPECT_TRUE(plume::fsync_dir(dir.path()));
    EXPECT_EQ(plume::read_text_file(dir.file("save.json")), "new");
    EXPECT_FALSE(plume::file_exists(dir.file("save.tmp")));
    // The first rename used up the source, so a second one has nothing to move.
    EXPECT_FALSE(plume::rename_file(dir.file("save.tmp"), dir.file("other.json")));

    EXPECT_TRUE(plume::remove_file(dir.file("save.json")));
    EXPECT_FALSE(plume::remove_file(dir.file("save.json")));
    EXPECT_FALSE(plume::file_exists(dir.file("save.json")));
}

TEST(Files, FoldersListingFreeSpaceAndAbsolutePaths) {
    TempDir dir{"plume-files"};
    EXPECT_TRUE(plume::make_dirs(dir.file("packs/high/cache")));
    EXPECT_TRUE(plume::make_dirs(dir.file("packs/high/cache")));  // already there is fine
    ASSERT_TRUE(plume::write_text_file(dir.file("b.json"), "{}"));
    ASSERT_TRUE(plume::write_text_file(dir.file("a.json"), "{}"));
    ASSERT_TRUE(plume::write_text_file(dir.file("blocker"), ""));
    // A plain file stands where the path needs a folder, so nothing can be made below it.
    EXPECT_FALSE(plume::make_dirs(dir.file("blocker/sub")));

    using V = std::vector<std::string>;
    // Bare names in sorted order, files and folders mixed; b.json was written before a.json, so
    // creation order would fail here.
    EXPECT_EQ(plume::list_dir(dir.path()), (V{"a.json", "b.json", "blocker", "packs"}));
    EXPECT_EQ(plume::list_dir(dir.path(), plume::ListKind::Files), (V{"a.json", "b.json", "blocker"}));
    EXPECT_EQ(plume::list_dir(dir.path(), plume::ListKind::Dirs), (V{"packs"}));
    EXPECT_TRUE(plume::list_dir(dir.file("missing")).empty());

    EXPECT_GT(plume::free_space_bytes(dir.path()), 0);
    // A path that does not exist yet still gets an answer, so space can be checked before the
    // folder is made.
    EXPECT_GT(plume::free_space_bytes(dir.file("not/yet/made")), 0);

    const std::string abs = plume::absolute_path(dir.path() + "/packs/../a.json");
    EXPECT_EQ(abs, dir.file("a.json"));
    EXPECT_EQ(plume::absolute_path("rel.txt"), (std::filesystem::current_path() / "rel.txt").string());
}

TEST(Crypto, Sha256KnownVectorsAndStreamingFiles) {
    EXPECT_EQ(plume::sha256_hex(std::string_view("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(plume::sha256_hex(std::string_view("")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(plume::sha256(std::string_view("abc")).size(), 32u);

    TempDir dir{"plume-files"};
    ASSERT_TRUE(plume::write_text_file(dir.file("abc"), "abc"));
    EXPECT_EQ(plume::sha256_file_hex(dir.file("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Larger than the read buffer, so the digest spans several updates.
    std::vector<uint8_t> big(200001);
    // 251 is prime, so the pattern does not line up with a power-of-two buffer, and a block read
    // twice or out of order would change the digest.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i % 251);
    ASSERT_TRUE(plume::write_bytes_file(dir.file("big"), big));
    EXPECT_EQ(plume::sha256_file_hex(dir.file("big")), plume::sha256_hex(big));
    // "" cannot be mistaken for a digest: even empty input hashes to 64 characters.
    EXPECT_EQ(plume::sha256_file_hex(dir.file("missing")), "");
    EXPECT_EQ(plume::sha256_file_hex(dir.path()), "");
}

TEST(Crypto, HmacSha256KnownVectors) {
    // RFC 4231 test cases 1, 2 and 6 (a key longer than the block).
    EXPECT_EQ(plume::hmac_sha256_hex(std::string(20, '\x0b'), "Hi There"),
              "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    EXPECT_EQ(plume::hmac_sha256_hex("Jefe", "what do ya want for nothing?"),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // SHA-256 works on blocks of 64 bytes, so this 131-byte key is first hashed down to 32.
    EXPECT_EQ(
        plume::hmac_sha256_hex(std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First"),
        "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
    EXPECT_EQ(plume::hmac_sha256(std::string_view("Jefe"), std::string_view("what do ya want for nothing?")).size(),
              32u);
    // An empty key is a valid key (the zero-padded block), not a failure.
    EXPECT_EQ(plume::hmac_sha256_hex("", "").size(), 64u);
}

TEST(Crypto, RandomBytesAndHex) {
    const auto a = plume::random_bytes(32);
    const auto b = plume::random_bytes(32);
    ASSERT_EQ(a.size(), 32u);
    // Two equal draws of 32 random bytes are too unlikely to make this check flaky.
    EXPECT_NE(a, b);
    EXPECT_TRUE(plume::random_bytes(0).empty());
    const std::string hex = plume::random_hex(16);
    // The argument counts bytes, and each byte takes two digits.
    ASSERT_EQ(hex.size(), 32u);
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
    // Each byte keeps its leading zero, so 0x00 becomes "00" and the length stays twice the byte
    // count.
    EXPECT_EQ(plume::to_hex(std::vector<uint8_t>{0x00, 0xab, 0xff}), "00abff");
}
