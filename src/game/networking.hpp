#pragma once
// Multiplayer environment address/label, and the codec that turns points and colours inside
// records into values JSON can carry (and back). Stateless.
#include <string>

#include "plume/variant.hpp"

namespace marrowby {

class MarrowbyNetworking {
public:
    MarrowbyNetworking() = delete;

    // Web-administration builds always use the generated website base (one trailing "/" removed);
    // otherwise "sandbox" (any case) picks sandbox_url and every other value live_url.
    static std::string environment_url(const std::string& environment, bool generated_by_web_admin,
                                       const std::string& generated_website_base_url, const std::string& sandbox_url,
                                       const std::string& live_url);
    // "SANDBOX" or "LIVE".
    static std::string environment_label(const std::string& environment);

    // Points become {"__v2": [x, y]}, colours {"__color": [r, g, b, a]}, record keys their text
    // form, recursively. The input is left as it was: records and lists in the result are new.
    static plume::Variant encode_variant(const plume::Variant& value);
    static plume::Variant decode_variant(const plume::Variant& value);
};

}  // namespace marrowby
