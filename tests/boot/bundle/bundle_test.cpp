#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "plume/node.hpp"

// Loads the bundle the way the boot loader does: by absolute path from the resources folder.
TEST(RuntimeBundle, LoadsAndCreatesTheRuntime) {
    const std::string path = std::string(MARROWBY_BUILD_DIR) + "/res/generated/libruntime_bundle.so";
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    using Factory = plume::Node* (*)();
    auto factory = reinterpret_cast<Factory>(dlsym(lib, "marrowby_create_runtime"));
    ASSERT_NE(factory, nullptr);
    {
        std::shared_ptr<plume::Node> runtime(factory());
        ASSERT_NE(runtime, nullptr);
        EXPECT_EQ(runtime->get_name(), "Runtime");
        EXPECT_TRUE(runtime->has_signal("runtime_boot_status"));
        EXPECT_TRUE(runtime->has_signal("runtime_boot_ready"));
    }
    dlclose(lib);
}
