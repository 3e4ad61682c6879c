/*
 * Keeps the installed texture packs and the current selection in a state file, and serves
 * replacement textures from the packs that are open. The constructor reads the state, migrates it
 * and opens the selected pack, in that order; select_pack and remove_pack save a changed state and
 * run the same opening step again before they emit pack_applied. Opening builds the active chain,
 * which get_texture walks from the top pack down. A pack is opened only if its file lies in the
 * packs folder and its SHA-256 equals the recorded one; hashes are remembered by file identity to
 * keep repeated checks cheap.
 */
#include "game/resource_pack_loader.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "game/resource_packs.hpp"
#include "plume/crypto.hpp"
#include "plume/files.hpp"
#include "plume/format.hpp"
#include "plume/os.hpp"

namespace marrowby {

namespace {

using plume::Dictionary;
using plume::Variant;

// These are already in normalized form, so they can be compared directly with what
// normalize_pack_key returns.
const std::string BASE = "base";
const std::string HIGH = "high";
const std::string ULTRA = "ultra";

// A dot before the last slash belongs to a folder: packs.d/high gives empty text,
// packs.d/high.mbrp gives "mbrp".
std::string extension_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return path.substr(dot + 1);
}

// "installed" maps a pack key to its record, in the form install_verified_pack writes.
Dictionary default_state() {
    return Dictionary{
        {"state_version", ResourcePackLoader::STATE_VERSION}, {"selected_pack", BASE}, {"installed", Dictionary()}};
}

}  // namespace

ResourcePackLoader::ResourcePackLoader() : ResourcePackLoader(Options{}) {}

// Both paths are built from user_dir_, which therefore must be declared before them in the class,
// as members are initialized in declaration order. A caller's file_ops is kept as a pointer and
// has to outlive the loader.
ResourcePackLoader::ResourcePackLoader(Options options)
    : user_dir_(options.user_data_dir.empty() ? plume::user_data_dir() : options.user_data_dir),
      state_path_(user_dir_ + "/" + STATE_FILE),
      packs_dir_(user_dir_ + "/" + PACKS_FOLDER),
      file_ops_(options.file_ops ? options.file_ops : &MarrowbyPersistence::FileOps::posix()) {
    add_user_signal("pack_applied");
    read_state();
    migrate_state();
    load_selected_pack_early();
}

// The facade's callbacks hold this pointer, so they are cleared before the object goes. The flag
// keeps a loader that never registered from clearing another one's callbacks.
ResourcePackLoader::~ResourcePackLoader() {
    if (registered_) MarrowbyResourcePacks::set_loader({});
}

// Each callback captures this, so the loader must stay at the same address while it is registered.
void ResourcePackLoader::register_with_facade() {
    MarrowbyResourcePacks::Loader loader;
    loader.select_pack = [this](const std::string& key) { return select_pack(key); };
    loader.remove_pack = [this](const std::string& key) { return remove_pack(key); };
    loader.install_verified_pack = [this](const std::string& key, const std::string& version, const std::string& path,
                                          const std::string& sha256, int64_t size, const std::string& format) {
        return install_verified_pack(key, version, path, sha256, size, format);
    };
    loader.get_texture = [this](const std::string& path) { return get_texture(path); };
    loader.is_installed = [this](const std::string& key) { return is_installed(key); };
    loader.is_installed_current = [this](const std::string& key, const std::string& version) {
        return is_installed_current(key, version);
    };
    loader.is_active_current = [this](const std::string& key, const std::string& version) {
        return is_active_current(key, version);
    };
    loader.selected_pack = [this] { return selected_pack(); };
    loader.boot_status = [this] { return boot_status_; };
    MarrowbyResourcePacks::set_loader(std::move(loader));
    registered_ = true;
}

// ---- the state file ----

void ResourcePackLoader::read_state() {
    state_ = default_state();
    const Dictionary read = MarrowbyPersistence::read_dictionary(state_path_, *file_ops_);
    if (read.empty()) return;
    // The file replaces the defaults as a whole, so the two entries needed later are patched in
    // below. A missing state_version is not patched; migrate_state reads it as 0.
    state_ = read;
    const Variant* listed = state_.find("installed");
    if (!listed || !listed->is_dictionary()) state_["installed"] = Dictionary();
    if (!state_.has("selected_pack")) state_["selected_pack"] = BASE;
}

void ResourcePackLoader::migrate_state() {
    const Variant version = state_.get("state_version", 0);
    // A version that is not a number counts as old and is migrated.
    if (version.is_number() && version.as_float() >= STATE_VERSION) return;
    Dictionary packs = installed();
    // Ultra needs no such step here, because load_selected_pack_early has its own fallback for it.
    if (normalize_pack_key(state_.get("selected_pack", BASE).as_string()) == HIGH && !packs.has(HIGH))
        state_["selected_pack"] = BASE;
    std::string base_archive;
    if (const Variant* base_record = packs.find(BASE)) {
        // The path is taken before the record is erased, because the file is removed last, after
        // the save. If it stays empty, remove_user_pack_file returns at once.
        if (base_record->is_dictionary()) base_archive = base_record->dict().get("path", "").as_string();
        packs.erase(BASE);
    }
    state_["state_version"] = STATE_VERSION;
    save_state();
    remove_user_pack_file(base_archive);
}

bool ResourcePackLoader::save_state() {
    state_["state_version"] = STATE_VERSION;
    return MarrowbyPersistence::write_dictionary(state_path_, state_, *file_ops_);
}

Dictionary ResourcePackLoader::installed() const { return state_.get("installed", Dictionary()).as_dictionary(); }

// A missing or malformed record comes back empty, so callers read its fields through defaults and
// need no null test.
Dictionary ResourcePackLoader::record_of(const std::string& key) const {
    const Variant record = installed().get(key, Variant());
    return record.is_dictionary() ? record.dict() : Dictionary();
}

// ---- the active chain ----

void ResourcePackLoader::load_selected_pack_early() {
    mbrp_readers_.clear();
    // The cache has to go with the readers: its keys hold no version, so after a pack was replaced
    // it would still serve the old images.
    texture_cache_.clear();
    active_chain_.clear();

    const std::string stored = state_.get("selected_pack", BASE).as_string();
    std::string selection = normalize_pack_key(stored);
    // An unknown key becomes base, and a key that differs only in case or blanks is written back
    // clean: " Ultra " is stored as "ultra".
    if (selection != BASE && !is_allowed_pack_key(selection)) selection = BASE;
    if (selection != stored) {
        state_["selected_pack"] = selection;
        save_state();
    }

    // The fallback is saved, not just used for this run, so a pack that failed once has to be
    // selected again even if its file comes back.
    auto fall_back_to = [this](const std::string& key) {
        state_["selected_pack"] = key;
        save_state();
    };
    // at() throws for a key without a reader, so this is called only once the reader is stored.
    auto count_of = [this](const std::string& key) {
        return std::to_string(mbrp_readers_.at(key)->manifest().texture_count());
    };

    if (selection == BASE) {
        boot_status_ = "BASE BUNDLED // PHONE-SAFE";
        return;
    }
    if (selection == HIGH) {
        if (auto high = open_installed_pack(HIGH)) {
            mbrp_readers_[HIGH] = std::move(high);
            active_chain_ = {HIGH};
            boot_status_ = "HIGH ACTIVE // " + count_of(HIGH) + " OVERRIDES // BASE FALLBACK";
        } else {
            fall_back_to(BASE);
            boot_status_ = "HIGH MISSING OR INVALID // USING BASE";
        }
        return;
    }
    // Ultra: high is tried first, as the fallback beneath it.
    if (auto high = open_installed_pack(HIGH)) mbrp_readers_[HIGH] = std::move(high);
    if (auto ultra = open_installed_pack(ULTRA)) mbrp_readers_[ULTRA] = std::move(ultra);
    // A high pack that does not open never stops ultra; it only shortens the chain.
    const bool has_high = mbrp_readers_.count(HIGH) > 0;
    if (mbrp_readers_.count(ULTRA)) {
        // Order is priority: get_texture asks ultra first and high second.
        active_chain_ = has_high ? std::vector<std::string>{ULTRA, HIGH} : std::vector<std::string>{ULTRA};
        boot_status_ = "ULTRA ACTIVE // " + count_of(ULTRA) + " OVERRIDES" +
                       (has_high ? " // HIGH + BASE FALLBACK" : " // BASE FALLBACK");
    } else if (has_high) {
        active_chain_ = {HIGH};
        fall_back_to(HIGH);
        boot_status_ = "ULTRA MISSING OR INVALID // USING HIGH";
    } else {
        fall_back_to(BASE);
        boot_status_ = "ULTRA MISSING OR INVALID // USING BASE";
    }
}

// The record's form is checked before the file is touched, and the hash is taken afresh, not from
// memory. Failures all give null, and the caller picks the fallback.
std::unique_ptr<ResourcePackArchive> ResourcePackLoader::open_installed_pack(const std::string& key) {
    const Variant record_value = installed().get(key, Variant());
    if (!record_value.is_dictionary()) return nullptr;
    const Dictionary& record = record_value.dict();
    const std::string path = record.get("path", "").as_string();
    const Variant format_value = record.get("format", Variant());
    const std::string format = plume::to_lower(format_value.is_null() ? extension_of(path) : format_value.as_string());
    const std::string sha256 = record.get("sha256", "").as_string();
    const std::string version = record.get("version", "").as_string();
    // A SHA-256 in hex has 64 digits. An empty version must stop here, because open_file would
    // take it as leave to skip the version rule.
    if (format != MBRP_FORMAT_KEY || path.empty() || sha256.size() != 64 || version.empty()) return nullptr;
    const std::string os_path = inside_packs_folder(path);
    if (os_path.empty() || hash_now(resolve(path), os_path) != plume::to_lower(sha256)) return nullptr;
    return ResourcePackArchive::open_file(os_path, key, version);
}

// ---- lookups ----

plume::TextureRef ResourcePackLoader::get_texture(const std::string& texture_path) {
    for (const std::string& key : active_chain_) {
        const auto reader = mbrp_readers_.find(key);
        if (reader == mbrp_readers_.end() || !reader->second->manifest().entry_for(texture_path)) continue;
        std::string cache_key;
        cache_key.reserve(key.size() + 1 + texture_path.size());
        // The pack key is part of the cache key because both packs may list one path:
        // ultra|assets/a.png and high|assets/a.png are different textures.
        cache_key.append(key).append("|").append(texture_path);
        if (const auto cached = texture_cache_.find(cache_key); cached != texture_cache_.end()) return cached->second;
        // A failed read is not remembered: the next lookup reads and decodes it again.
        plume::Image image;
        // A pack that lists the path but cannot deliver the image does not end the search; the
        // next pack in the chain is tried.
        if (!reader->second->read_texture_image(texture_path, image)) continue;
        plume::TextureRef texture = plume::Texture::create(std::move(image));
        texture_cache_.emplace(std::move(cache_key), texture);
        return texture;
    }
    return nullptr;
}

// Looks at the manifests alone, so it can return true for an image that then fails to decode and
// for which get_texture returns null.
bool ResourcePackLoader::has_texture(const std::string& texture_path) const {
    for (const std::string& key : active_chain_) {
        const auto reader = mbrp_readers_.find(key);
        if (reader != mbrp_readers_.end() && reader->second->manifest().entry_for(texture_path)) return true;
    }
    return false;
}

// ---- install, select, remove ----

bool ResourcePackLoader::install_verified_pack(const std::string& pack_key, const std::string& version,
                                               const std::string& path, const std::string& sha256, int64_t size_bytes,
                                               const std::string& pack_format) {
    // The checks run from cheap to costly: arguments, folder, size, hash, then the archive's own
    // rules. Installing changes neither the selection nor the open chain.
    const std::string key = normalize_pack_key(pack_key);
    const std::string format = normalize_pack_key(pack_format);
    const std::string hash = plume::to_lower(plume::strip_edges(sha256));
    if (!is_allowed_pack_key(key) || format != MBRP_FORMAT_KEY || version.empty() || size_bytes <= 0 ||
        hash.size() != 64)
        return false;
    const std::string os_path = inside_packs_folder(path);
    if (os_path.empty()) return false;
    FileIdentity identity;
    if (!identify(os_path, identity) || identity.size != size_bytes) return false;
    // This also leaves the hash in known_hashes_, so a later is_installed needs only a stat while
    // the file stays unchanged.
    if (hash_now(resolve(path), os_path) != hash) return false;
    PackValidation validation;
    // The opened archive is dropped at once; it is opened only to be validated.
    if (!ResourcePackArchive::open_file(os_path, key, version, &validation)) return false;

    Dictionary packs = installed();
    packs[key] = Dictionary{{"version", version}, {"path", path},
                            {"sha256", hash},     {"size_bytes", size_bytes},
                            {"format", format},   {"texture_count", int64_t(validation.texture_count)}};
    return save_state();
}

bool ResourcePackLoader::select_pack(const std::string& pack_key) {
    const std::string key = normalize_pack_key(pack_key);
    // Base needs no record. For the others is_installed compares the hash as well, so a pack that
    // is listed but whose file is gone or altered cannot be selected.
    if (key != BASE && !(is_allowed_pack_key(key) && is_installed(key))) return false;
    state_["selected_pack"] = key;
    if (!save_state()) return false;
    load_selected_pack_early();
    // The signal carries selected_pack() and not key, since opening may have fallen back: a
    // request for ultra can end in high or base.
    emit_signal("pack_applied", selected_pack());
    return true;
}

bool ResourcePackLoader::remove_pack(const std::string& pack_key) {
    const std::string key = normalize_pack_key(pack_key);
    // Base is not among the allowed keys, so it cannot be removed.
    if (!is_allowed_pack_key(key)) return false;
    Dictionary packs = installed();
    const Variant record = packs.get(key, Variant());
    if (!record.is_dictionary()) return false;
    const std::string path = record.dict().get("path", "").as_string();
    packs.erase(key);
    // Removing the selected ultra drops to high if that is intact, otherwise to base. Removing
    // high beneath a selected ultra leaves the selection alone.
    if (normalize_pack_key(selected_pack()) == key)
        state_["selected_pack"] = (key == ULTRA && is_installed(HIGH)) ? HIGH : BASE;
    if (!save_state()) return false;
    // The chain is reopened first, so the archive is closed before it goes.
    load_selected_pack_early();
    remove_user_pack_file(path);
    emit_signal("pack_applied", selected_pack());
    return true;
}

void ResourcePackLoader::remove_user_pack_file(const std::string& path) {
    if (path.empty()) return;
    const std::string os_path = inside_packs_folder(path);
    if (os_path.empty()) return;
    plume::remove_file(os_path);
    // Hashes are filed under the resolved path, not the canonical one, so the same key is rebuilt
    // here.
    known_hashes_.erase(resolve(path));
}

// ---- the installed and active state ----

Dictionary ResourcePackLoader::installed_info(const std::string& pack_key) const {
    const Variant record = installed().get(normalize_pack_key(pack_key), Variant());
    return record.is_dictionary() ? record.dict().duplicate(true) : Dictionary();
}

// True means listed and intact: the file's present hash must equal the recorded one. A missing
// file gives an empty hash, which never equals 64 characters.
bool ResourcePackLoader::is_installed(const std::string& pack_key) {
    const Dictionary record = record_of(normalize_pack_key(pack_key));
    const std::string path = record.get("path", "").as_string();
    const std::string sha256 = record.get("sha256", "").as_string();
    if (path.empty() || sha256.size() != 64) return false;
    return hash_known(path) == plume::to_lower(sha256);
}

std::string ResourcePackLoader::installed_version(const std::string& pack_key) const {
    return record_of(normalize_pack_key(pack_key)).get("version", "").as_string();
}

bool ResourcePackLoader::is_installed_current(const std::string& pack_key, const std::string& version) {
    return is_installed(pack_key) && installed_version(pack_key) == version;
}

// The version comes from the open archive, not from the record, so a newer install does not show
// until the chain is reopened. High also has one while it is open beneath ultra.
std::string ResourcePackLoader::active_version(const std::string& pack_key) const {
    const std::string key = normalize_pack_key(pack_key);
    if (key == BASE) return normalize_pack_key(selected_pack()) == BASE ? "bundled" : "";
    const auto reader = mbrp_readers_.find(key);
    return reader == mbrp_readers_.end() ? "" : reader->second->manifest().version;
}

// The pack has to be the selected one, so high beneath ultra gives false. Base matches whatever
// version is passed.
bool ResourcePackLoader::is_active_current(const std::string& pack_key, const std::string& version) const {
    const std::string key = normalize_pack_key(pack_key);
    if (normalize_pack_key(selected_pack()) != key) return false;
    return key == BASE || active_version(key) == version;
}

std::string ResourcePackLoader::selected_pack() const {
    const std::string selected = state_.get("selected_pack", BASE).as_string();
    return selected.empty() ? BASE : selected;
}

// ---- files ----

std::string ResourcePackLoader::resolve(const std::string& path) const {
    static const std::string USER_PREFIX = "user://";
    if (path.starts_with(USER_PREFIX)) return user_dir_ + "/" + path.substr(USER_PREFIX.size());
    return path;
}

// Both paths are made canonical first, so links and ".." steps are judged by where they lead. A
// missing folder or file makes canonical fail and gives empty text.
std::string ResourcePackLoader::inside_packs_folder(const std::string& path) const {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path folder = fs::canonical(packs_dir_, ec);
    if (ec) return "";
    const fs::path file = fs::canonical(resolve(path), ec);
    if (ec || !fs::is_regular_file(file, ec) || ec) return "";
    // For the folder /d/packs, the file /d/packs/a.mbrp gives a.mbrp, while /d/packs2/a.mbrp gives
    // ../packs2/a.mbrp and is refused; a plain text prefix would have let it through.
    const fs::path relative = file.lexically_relative(folder);
    if (relative.empty() || relative == "." || *relative.begin() == "..") return "";
    return file.string();
}

bool ResourcePackLoader::identify(const std::string& os_path, FileIdentity& out) {
    struct stat st {};
    if (::stat(os_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    out.size = int64_t(st.st_size);
    // Seconds and nanoseconds join in one number, so 2 s and 5 ns give 2,000,000,005. The cast
    // comes before the product to keep it in 64 bits.
    out.mtime_ns = int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    out.inode = uint64_t(st.st_ino);
    // Inode numbers are unique only within one device, so both are kept.
    out.device = uint64_t(st.st_dev);
    return true;
}

// Reads the whole file on each call. cache_key names the remembered entry, os_path the file that
// is read.
std::string ResourcePackLoader::hash_now(const std::string& cache_key, const std::string& os_path) {
    FileIdentity before;
    if (!identify(os_path, before)) return "";
    const std::string hash = plume::sha256_file_hex(os_path);
    FileIdentity after;
    // A file that changed while it was read is not remembered under either identity.
    if (!hash.empty() && identify(os_path, after) && after == before) known_hashes_[cache_key] = {before, hash};
    else known_hashes_.erase(cache_key);
    return hash;
}

// One stat when the file is the one whose hash is known: it was found inside the packs folder
// when that hash was taken, and a link swapped in since names another file, so another identity.
std::string ResourcePackLoader::hash_known(const std::string& path) {
    const std::string cache_key = resolve(path);
    FileIdentity now;
    if (!identify(cache_key, now)) return "";
    const auto known = known_hashes_.find(cache_key);
    if (known != known_hashes_.end() && known->second.identity == now) return known->second.sha256;
    const std::string os_path = inside_packs_folder(path);
    if (os_path.empty()) {
        // The path no longer leads into the packs folder, so its old hash is dropped as well.
        known_hashes_.erase(cache_key);
        return "";
    }
    return hash_now(cache_key, os_path);
}

}  // namespace marrowby
