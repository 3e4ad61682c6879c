#pragma once
// The constants one release is built with. The build writes them (cmake/build_environment.cmake);
// nothing changes them at run time: another environment or release is another build.
#include <cstdint>
#include <string_view>

namespace marrowby {

struct BuildEnvironment {
    BuildEnvironment() = delete;

    // Service environment this build belongs to: "sandbox" or "live".
    static const std::string_view ENVIRONMENT;
    static const bool IS_SANDBOX;
    static const std::string_view WEBSITE_BASE_URL;
    static const std::string_view API_BASE_URL;
    static const std::string_view MULTIPLAYER_WS_URL;
    static const std::string_view MULTIPLAYER_HEALTH_URL;
    static const std::string_view DATABASE_SCOPE;
    static const std::string_view RELEASE_VERSION;
    // 64 hex digits: a digest of the release's source tree.
    static const std::string_view RELEASE_SOURCE_FINGERPRINT;
    static const std::string_view RESOURCE_PACK_VERSION;
    static const int64_t RELEASE_MANIFEST_SCHEMA;
    static const std::string_view DISTRIBUTION_CHANNEL;
    static const std::string_view STORE_PROVIDER;
    static const std::string_view STORE_PRODUCT_ID;
    static const std::string_view STORE_PROTOCOL_URL;
    static const bool STORE_MANAGED_UPDATES;
    static const bool GENERATED_BY_WEB_ADMIN;
};

}  // namespace marrowby
