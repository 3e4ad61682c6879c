/*
 * Checks the built runtime bundle from outside, as a shared library. One test follows a host's
 * path from opening the file through the entry and its record to a created runtime with both boot
 * signals; the other lists the file's exported names and allows just the entry. Both need the
 * bundle built beforehand.
 */
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "boot/bundle_interface.hpp"
#include "plume/node.hpp"

namespace {

std::string bundle_path() { return std::string(MARROWBY_BUILD_DIR) + "/res/generated/libruntime_bundle.so"; }

// Loads the bundle the way the boot loader does: by absolute path from the resources folder.
TEST(RuntimeBundle, EntryGivesThisVersionAndCreatesTheRuntime) {
    void* lib = dlopen(bundle_path().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    using Entry = const MarrowbyBundleEntry* (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(lib, marrowby::BUNDLE_ENTRY_SYMBOL));
    ASSERT_NE(entry, nullptr);
    const MarrowbyBundleEntry* record = entry();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->interface_version, marrowby::BUNDLE_INTERFACE_VERSION);
    ASSERT_NE(record->create_runtime, nullptr);
    {
        // The runtime's destructor lives in the library, so this inner scope must destroy it
        // before dlclose unmaps that code.
        std::shared_ptr<plume::Node> runtime(record->create_runtime());
        ASSERT_NE(runtime, nullptr);
        EXPECT_EQ(runtime->get_name(), "Runtime");
        EXPECT_TRUE(runtime->has_signal("runtime_boot_status"));
        EXPECT_TRUE(runtime->has_signal("runtime_boot_ready"));
    }
    dlclose(lib);
}

// The game's own classes and the standard library's instantiations stay inside the bundle.
TEST(RuntimeBundle, ExportsOnlyTheEntry) {
    const std::string command = "nm -D --defined-only '" + bundle_path() + "' 2>/dev/null";
    std::FILE* nm = popen(command.c_str(), "r");
    ASSERT_NE(nm, nullptr);
    std::string text;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, nm)) > 0;) text.append(buf, n);
    const int status = pclose(nm);
    // Without nm the shell fails and prints nothing to stdout. A successful but empty listing is
    // not skipped and fails below.
    if (status != 0 && text.empty()) GTEST_SKIP() << "nm is not available";

    std::vector<std::string> names;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // The name follows the last space, as in "0000000000001139 T name".
        const size_t space = line.rfind(' ');
        names.push_back(space == std::string::npos ? line : line.substr(space + 1));
    }
    EXPECT_THAT(names, ::testing::ElementsAre(marrowby::BUNDLE_ENTRY_SYMBOL));
}

}  // namespace
