/*
 * Keeps named secrets either in the desktop's Secret Service, through libsecret, or as one file
 * per name in an owner-only folder. The constructor picks the backend once; get, set and erase
 * follow that choice and do not fall back, so a value stored through one backend is not looked up
 * in the other. All three check the name first, because the file backend uses it as a path
 * component. Service entries are found by their application and name attributes, so a changed
 * application setting no longer finds earlier entries.
 */
#include "plume/credential_store.hpp"

#include <fcntl.h>
#include <libsecret/secret.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "plume/crypto.hpp"
#include "plume/files.hpp"
#include "plume/log.hpp"
#include "plume/os.hpp"

namespace plume {

namespace {

const SecretSchema* credential_schema() {
    static const SecretSchema schema = [] {
        SecretSchema s;
        // Zeroing leaves the third attribute's name null, which ends the list for libsecret.
        std::memset(&s, 0, sizeof s);
        // With SECRET_SCHEMA_NONE the schema name takes part in matching, so renaming it would
        // hide entries already stored.
        s.name = "org.plume.Credential";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0].name = "application";
        s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        s.attributes[1].name = "name";
        s.attributes[1].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return s;
    }();
    return &schema;
}

// Only an address that is already there: asking for the session bus without one would make GIO try
// to start a bus of its own.
bool session_bus_named() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return true;
    // Without the variable, the socket is looked for in its usual place, such as
    // /run/user/1000/bus.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && *runtime && file_exists(std::string(runtime) + "/bus");
}

// True when the session bus answers within a second and someone owns, or can start, the Secret
// Service.
bool secret_service_answers() {
    if (!session_bus_named()) return false;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    bool found = false;
    // Asks the bus daemon itself, so this neither starts nor waits for the secret service.
    GVariant* owned =
        g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"),
                                    G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, &error);
    if (owned) {
        gboolean has = FALSE;
        g_variant_get(owned, "(b)", &has);
        found = has;
        g_variant_unref(owned);
    }
    // GLib wants a null error on entry, so it is cleared before the next call reuses it.
    g_clear_error(&error);
    if (!found) {
        GVariant* names = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListActivatableNames",
            nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, &error);
        if (names) {
            GVariantIter* iter = nullptr;
            g_variant_get(names, "(as)", &iter);
            const gchar* name = nullptr;
            // "&s" borrows the text from names, so it is compared before names is released and is
            // not freed here.
            while (!found && g_variant_iter_next(iter, "&s", &name))
                found = std::strcmp(name, "org.freedesktop.secrets") == 0;
            g_variant_iter_free(iter);
            g_variant_unref(names);
        }
        g_clear_error(&error);
    }
    g_object_unref(bus);
    return found;
}

}  // namespace

// With no slash and no leading dot allowed, a name cannot leave the folder: "api.token-2" passes,
// "../x" fails on its first character and "a/b" at the slash.
bool CredentialStore::is_valid_name(std::string_view name) {
    if (name.empty() || name.size() > 64 || name.front() == '.') return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

const char* CredentialStore::backend_name(Backend backend) {
    return backend == Backend::SECRET_SERVICE ? "secret service" : "owner-only files";
}

CredentialStore::CredentialStore(CredentialStoreSettings settings) : settings_(std::move(settings)) {
    if (settings_.folder.empty()) settings_.folder = user_data_dir() + "/credentials";
    // With file_only set, the bus is not contacted at all.
    backend_ = (!settings_.file_only && secret_service_answers()) ? Backend::SECRET_SERVICE : Backend::FILES;
    print(std::string("Plume credential storage: ") + backend_name(backend_));
}

CredentialStore::~CredentialStore() = default;

std::string CredentialStore::file_path(std::string_view name) const {
    return settings_.folder + "/" + std::string(name);
}

bool CredentialStore::ensure_folder() const {
    if (!make_dirs(settings_.folder)) return false;
    // An existing folder is narrowed too: the files inside are only as private as it is.
    return ::chmod(settings_.folder.c_str(), 0700) == 0;
}

std::optional<std::string> CredentialStore::get(std::string_view name) const {
    if (!is_valid_name(name)) return std::nullopt;
    if (backend_ == Backend::SECRET_SERVICE) {
        GError* error = nullptr;
        const std::string key(name);
        gchar* value = secret_password_lookup_sync(credential_schema(), nullptr, &error, "application",
                                                   settings_.application.c_str(), "name", key.c_str(), nullptr);
        g_clear_error(&error);
        // A missing entry and a failed lookup both come back as nullopt.
        if (!value) return std::nullopt;
        std::string out(value);
        secret_password_free(value);
        return out;
    }
    return read_text_file(file_path(name));
}

bool CredentialStore::set(std::string_view name, std::string_view value) {
    if (!is_valid_name(name)) return false;
    const std::string key(name);
    if (backend_ == Backend::SECRET_SERVICE) {
        GError* error = nullptr;
        const std::string label = settings_.application + " " + key;
        const std::string text(value);
        const gboolean ok = secret_password_store_sync(credential_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                       text.c_str(), nullptr, &error, "application",
                                                       settings_.application.c_str(), "name", key.c_str(), nullptr);
        g_clear_error(&error);
        return ok;
    }
    if (!ensure_folder()) return false;
    // A temporary beside the target, created 0600 before any byte is written, then renamed over it.
    const std::string target = file_path(name);
    // Being in the target's folder keeps the rename within one filesystem; the random suffix gives
    // concurrent writers separate files.
    const std::string temp = target + ".tmp-" + random_hex(6);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    // The umask can take bits away from the mode given to open: 0277 would leave 0400. This sets
    // exactly 0600.
    bool ok = ::fchmod(fd, 0600) == 0;
    size_t done = 0;
    // A write may take only part of the data: if 4 of 10 bytes go, the next call starts at offset
    // 4 with 6 left. An empty value skips the loop and stores an empty file.
    while (ok && done < value.size()) {
        const ssize_t n = ::write(fd, value.data() + done, value.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    // The close stands first so that it runs even when a write has failed.
    ok = (::close(fd) == 0) && ok;
    // The order matters: the contents reach the disk before the rename exposes them, and syncing
    // the folder then makes the rename itself last.
    ok = ok && fsync_file(temp) && rename_file(temp, target) && fsync_dir(settings_.folder);
    if (!ok) remove_file(temp);
    return ok;
}

bool CredentialStore::erase(std::string_view name) {
    if (!is_valid_name(name)) return false;
    if (backend_ == Backend::SECRET_SERVICE) {
        GError* error = nullptr;
        const std::string key(name);
        secret_password_clear_sync(credential_schema(), nullptr, &error, "application", settings_.application.c_str(),
                                   "name", key.c_str(), nullptr);
        // The clear call also returns false when nothing matched, so the error decides: erasing an
        // absent name succeeds, as it does with files.
        const bool ok = error == nullptr;
        g_clear_error(&error);
        return ok;
    }
    const std::string path = file_path(name);
    if (!file_exists(path)) return true;
    return remove_file(path) && fsync_dir(settings_.folder);
}

}  // namespace plume
