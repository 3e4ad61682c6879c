#pragma once
// Protected storage for small secrets (bearer tokens, pairing secrets), by name. The desktop's
// Secret Service keeps them when a session bus offers one; otherwise they live in an owner-only
// folder of the user data folder (0700), one file per name (0600), each written atomically. The
// backend in use is logged once, by name; no value is ever logged.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace plume {

struct CredentialStoreSettings {
    // Names the entries' owner in the Secret Service (the game's data folder name serves).
    std::string application = "plume";
    // The fallback folder; "" means "credentials" in the user data folder.
    std::string folder;
    // Skip the Secret Service (tests, and systems where it must not be asked).
    bool file_only = false;
};

class CredentialStore {
public:
    enum class Backend { SECRET_SERVICE, FILES };

    explicit CredentialStore(CredentialStoreSettings settings = {});
    ~CredentialStore();
    CredentialStore(const CredentialStore&) = delete;
    CredentialStore& operator=(const CredentialStore&) = delete;

    // Names are 1..64 of ASCII letters, digits, "_", "-" and "." (not first); others are refused.
    static bool is_valid_name(std::string_view name);

    // nullopt when nothing is stored under the name (or it cannot be read).
    std::optional<std::string> get(std::string_view name) const;
    bool set(std::string_view name, std::string_view value);
    // True when nothing is stored under the name afterwards.
    bool erase(std::string_view name);

    Backend backend() const { return backend_; }
    static const char* backend_name(Backend backend);

private:
    std::string file_path(std::string_view name) const;
    bool ensure_folder() const;

    CredentialStoreSettings settings_;
    Backend backend_ = Backend::FILES;
};

}  // namespace plume
