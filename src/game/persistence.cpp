#include "game/persistence.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "plume/json.hpp"
#include "plume/os.hpp"

namespace marrowby {

using plume::Dictionary;
using FileOps = MarrowbyPersistence::FileOps;

namespace {

constexpr const char* TMP_SUFFIX = ".tmp";
constexpr const char* REPLACE_OLD_SUFFIX = ".replace-old";

bool posix_exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool posix_remove(const std::string& path) { return ::unlink(path.c_str()) == 0; }

int posix_open_for_write(const std::string& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool posix_write(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool posix_sync(int fd) {
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

// A failed close may be a late write error (NFS); EINTR still closed the descriptor on Linux.
bool posix_close(int fd) { return ::close(fd) == 0 || errno == EINTR; }

bool posix_rename(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

bool posix_sync_folder(const std::string& folder) {
    int fd;
    do {
        fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    const bool ok = posix_sync(fd);
    ::close(fd);
    return ok;
}

std::optional<std::string> posix_read(const std::string& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::nullopt;
    std::string text;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) text.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return text;
}

std::string folder_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A file counts only when it opens and its text is a JSON object at the top level.
std::optional<Dictionary> read_object(const std::string& path, const FileOps& ops) {
    const std::optional<std::string> text = ops.read(path);
    if (!text) return std::nullopt;
    plume::JsonParseResult parsed = plume::json_parse(*text);
    if (!parsed.ok || !parsed.value.is_dictionary()) return std::nullopt;
    return parsed.value.dict();
}

void remove_if_present(const std::string& path, const FileOps& ops) {
    if (ops.exists(path)) ops.remove(path);
}

}  // namespace

const FileOps& FileOps::posix() {
    static const FileOps ops{posix_exists, posix_remove, posix_open_for_write, posix_write, posix_sync,
                             posix_close,  posix_rename, posix_sync_folder,    posix_read};
    return ops;
}

Dictionary MarrowbyPersistence::read_dictionary_exact(const std::string& path) {
    return read_dictionary_exact(path, FileOps::posix());
}

Dictionary MarrowbyPersistence::read_dictionary(const std::string& path) {
    return read_dictionary(path, FileOps::posix());
}

bool MarrowbyPersistence::write_dictionary(const std::string& path, const Dictionary& data) {
    return write_dictionary(path, data, FileOps::posix());
}

// The parser builds a new record, so what is returned shares nothing with anyone.
Dictionary MarrowbyPersistence::read_dictionary_exact(const std::string& game_path, const FileOps& ops) {
    const std::string path = plume::globalize_path(game_path);
    if (path.empty()) return Dictionary();
    return read_object(path, ops).value_or(Dictionary());
}

Dictionary MarrowbyPersistence::read_dictionary(const std::string& game_path, const FileOps& ops) {
    const std::string path = plume::globalize_path(game_path);
    if (path.empty()) return Dictionary();
    for (const std::string& candidate : {path, path + TMP_SUFFIX, path + REPLACE_OLD_SUFFIX}) {
        if (std::optional<Dictionary> found = read_object(candidate, ops)) return *found;
    }
    return Dictionary();
}

bool MarrowbyPersistence::write_dictionary(const std::string& game_path, const Dictionary& data, const FileOps& ops) {
    // "user://" and "res://" names become the system's paths; an empty one (no name, or a
    // resource name that leaves the resources folder) would put the side files in the working
    // folder.
    const std::string path = plume::globalize_path(game_path);
    if (path.empty()) return false;
    const std::string tmp_path = path + TMP_SUFFIX;
    const std::string old_path = path + REPLACE_OLD_SUFFIX;
    const std::string folder = folder_of(path);

    const std::string text = plume::json_write(plume::Variant(data));
    remove_if_present(tmp_path, ops);

    const int handle = ops.open_for_write(tmp_path);
    if (handle < 0) return false;
    // The data must be on disk before a rename makes it current, or a power cut can leave an
    // empty file under the main name (and then the old copy gone with the next write).
    bool written = ops.write(handle, text) && ops.sync(handle);
    written = ops.close(handle) && written;
    if (!written || !read_object(tmp_path, ops)) {
        ops.remove(tmp_path);
        return false;
    }

    remove_if_present(old_path, ops);
    // The first write to a path has no current copy to keep.
    bool kept_current = false;
    if (ops.exists(path)) {
        if (!ops.rename(path, old_path)) {
            ops.remove(tmp_path);
            return false;
        }
        kept_current = true;
    }

    if (!ops.rename(tmp_path, path)) {
        if (kept_current) ops.rename(old_path, path);
        ops.remove(tmp_path);
        ops.sync_folder(folder);
        return false;
    }

    if (!read_object(path, ops)) {
        ops.remove(path);
        if (kept_current) ops.rename(old_path, path);
        ops.sync_folder(folder);
        return false;
    }

    // Makes the renames themselves durable. The new copy is already current and readable, so a
    // folder that cannot be synced does not turn a finished write into a failure.
    ops.sync_folder(folder);
    return true;
}

}  // namespace marrowby
