/*
 * Gathers the build's definitions into one constant record; leaving one out stops the compilation.
 */
#include "kit/kit_build.hpp"

#if !defined(CORVANE_BUILD_ENVIRONMENT) || !defined(CORVANE_BUILD_IS_SANDBOX) ||        \
    !defined(CORVANE_BUILD_WEBSITE_BASE_URL) || !defined(CORVANE_BUILD_API_BASE_URL) || \
    !defined(CORVANE_BUILD_MULTIPLAYER_WS_URL) || !defined(CORVANE_BUILD_RELEASE_VERSION)
#error "kit_build.cpp needs the CORVANE_BUILD_* definitions from cmake/build_environment.cmake"
#endif

namespace corvane {

// The definitions fill KitBuild by position, so their order must follow its fields. The record
// lives for the whole run, so callers may keep the reference.
const KitBuild& kit_build() {
    // Constant-initialised: kit objects may be made while other statics are.
    static constexpr KitBuild build{CORVANE_BUILD_ENVIRONMENT,        CORVANE_BUILD_IS_SANDBOX,
                                    CORVANE_BUILD_WEBSITE_BASE_URL,   CORVANE_BUILD_API_BASE_URL,
                                    CORVANE_BUILD_MULTIPLAYER_WS_URL, CORVANE_BUILD_RELEASE_VERSION};
    return build;
}

}  // namespace corvane
