/*
 * Turns the MARROWBY_BUILD_* macros into the constants the rest of the program reads, and stops
 * the compilation when one of them is not defined. The check covers presence only: a macro defined
 * as an empty string literal passes it.
 */
#include "game/build_environment.hpp"

// Every value comes from the build (cmake/build_environment.cmake), so a release cannot silently
// ship with stale defaults compiled in here.
#if !defined(MARROWBY_BUILD_ENVIRONMENT) || !defined(MARROWBY_BUILD_IS_SANDBOX) ||                           \
    !defined(MARROWBY_BUILD_WEBSITE_BASE_URL) || !defined(MARROWBY_BUILD_API_BASE_URL) ||                    \
    !defined(MARROWBY_BUILD_MULTIPLAYER_WS_URL) || !defined(MARROWBY_BUILD_MULTIPLAYER_HEALTH_URL) ||        \
    !defined(MARROWBY_BUILD_DATABASE_SCOPE) || !defined(MARROWBY_BUILD_RELEASE_VERSION) ||                   \
    !defined(MARROWBY_BUILD_RELEASE_SOURCE_FINGERPRINT) || !defined(MARROWBY_BUILD_RESOURCE_PACK_VERSION) || \
    !defined(MARROWBY_BUILD_RELEASE_MANIFEST_SCHEMA) || !defined(MARROWBY_BUILD_DISTRIBUTION_CHANNEL) ||     \
    !defined(MARROWBY_BUILD_STORE_PROVIDER) || !defined(MARROWBY_BUILD_STORE_PRODUCT_ID) ||                  \
    !defined(MARROWBY_BUILD_STORE_PROTOCOL_URL) || !defined(MARROWBY_BUILD_STORE_MANAGED_UPDATES) ||         \
    !defined(MARROWBY_BUILD_GENERATED_BY_WEB_ADMIN)
#error "build_environment.cpp needs the MARROWBY_BUILD_* definitions from cmake/build_environment.cmake"
#endif

namespace marrowby {

// string_view and scalars are constant-initialised, so other objects may read these while they
// are themselves being initialised.
const std::string_view BuildEnvironment::ENVIRONMENT = MARROWBY_BUILD_ENVIRONMENT;
// The macro must expand to a bare true, false or number. A quoted "false" would also compile, as a
// non-null pointer, and make the constant true.
const bool BuildEnvironment::IS_SANDBOX = MARROWBY_BUILD_IS_SANDBOX;
// The text macros must expand to quoted literals. The view points into the literal, which lasts
// for the whole run, so readers may keep it without copying.
const std::string_view BuildEnvironment::WEBSITE_BASE_URL = MARROWBY_BUILD_WEBSITE_BASE_URL;
const std::string_view BuildEnvironment::API_BASE_URL = MARROWBY_BUILD_API_BASE_URL;
const std::string_view BuildEnvironment::MULTIPLAYER_WS_URL = MARROWBY_BUILD_MULTIPLAYER_WS_URL;
const std::string_view BuildEnvironment::MULTIPLAYER_HEALTH_URL = MARROWBY_BUILD_MULTIPLAYER_HEALTH_URL;
const std::string_view BuildEnvironment::DATABASE_SCOPE = MARROWBY_BUILD_DATABASE_SCOPE;
const std::string_view BuildEnvironment::RELEASE_VERSION = MARROWBY_BUILD_RELEASE_VERSION;
const std::string_view BuildEnvironment::RELEASE_SOURCE_FINGERPRINT = MARROWBY_BUILD_RELEASE_SOURCE_FINGERPRINT;
const std::string_view BuildEnvironment::RESOURCE_PACK_VERSION = MARROWBY_BUILD_RESOURCE_PACK_VERSION;
// A plain integer is needed here; a quoted number does not compile.
const int64_t BuildEnvironment::RELEASE_MANIFEST_SCHEMA = MARROWBY_BUILD_RELEASE_MANIFEST_SCHEMA;
const std::string_view BuildEnvironment::DISTRIBUTION_CHANNEL = MARROWBY_BUILD_DISTRIBUTION_CHANNEL;
const std::string_view BuildEnvironment::STORE_PROVIDER = MARROWBY_BUILD_STORE_PROVIDER;
const std::string_view BuildEnvironment::STORE_PRODUCT_ID = MARROWBY_BUILD_STORE_PRODUCT_ID;
const std::string_view BuildEnvironment::STORE_PROTOCOL_URL = MARROWBY_BUILD_STORE_PROTOCOL_URL;
// The value is set here and not in the class, so other source files can test it at run time but
// not in a constant expression such as if constexpr.
const bool BuildEnvironment::STORE_MANAGED_UPDATES = MARROWBY_BUILD_STORE_MANAGED_UPDATES;
// A constant added to this list needs its macro in the check above too, or a build without it
// fails with an undeclared name instead of the message there.
const bool BuildEnvironment::GENERATED_BY_WEB_ADMIN = MARROWBY_BUILD_GENERATED_BY_WEB_ADMIN;

}  // namespace marrowby
