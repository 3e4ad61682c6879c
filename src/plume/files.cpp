/*
 * Reads, writes, lists and measures files through stdio, std::filesystem and a few POSIX calls,
 * turning errors into plain return values. The text and byte versions share one reader and one
 * writer, which move raw bytes without conversion. Filesystem queries use the error_code
 * overloads, since the others throw. Writing does not sync the disk by itself: a caller that needs
 * this calls fsync_file, and fsync_dir after a rename.
 */
#include "plume/files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace plume {

namespace {

template <typename Container>
std::optional<Container> read_whole(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    Container out;
    char buf[65536];
    bool ok = true;
    for (;;) {
        const size_t n = std::fread(buf, 1, sizeof buf, f);
        out.insert(out.end(), buf, buf + n);
        if (n < sizeof buf) {
            ok = !std::ferror(f);
            break;
        }
    }
    std::fclose(f);
    // A read error drops the part already read; an empty file is a success with an empty
    // container.
    if (!ok) return std::nullopt;
    return out;
}

bool write_whole(const std::string& path, const void* data, size_t size) {
    // Opening with "wb" empties an existing file at once, so a failed write loses the old content.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // Empty data may come with a null pointer, so fwrite is skipped.
    const bool wrote = size == 0 || std::fwrite(data, 1, size, f) == size;
    const bool closed = std::fclose(f) == 0;  // buffered data hits the disk (or fails) here
    return wrote && closed;
}

bool fsync_path(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

std::optional<std::string> read_text_file(const std::string& path) {
    if (dir_exists(path)) return std::nullopt;  // fopen succeeds on folders
    return read_whole<std::string>(path);
}

std::optional<std::vector<uint8_t>> read_bytes_file(const std::string& path) {
    if (dir_exists(path)) return std::nullopt;
    return read_whole<std::vector<uint8_t>>(path);
}

bool write_text_file(const std::string& path, std::string_view text) {
    return write_whole(path, text.data(), text.size());
}

bool write_bytes_file(const std::string& path, std::span<const uint8_t> bytes) {
    return write_whole(path, bytes.data(), bytes.size());
}

bool file_exists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

bool dir_exists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

bool rename_file(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

bool remove_file(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::remove(path, ec) && !ec;
}

bool make_dirs(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    fs::create_directories(path, ec);
    // Judged by the result, so a folder that was already there counts as success.
    return dir_exists(path);
}

std::vector<std::string> list_dir(const std::string& path, ListKind kind) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(path, ec);
    if (ec) return names;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        // A separate error code, so one entry whose type cannot be read does not end the listing.
        std::error_code kind_ec;
        const bool is_dir = it->is_directory(kind_ec);
        if (kind == ListKind::Files && (is_dir || !it->is_regular_file(kind_ec))) continue;
        if (kind == ListKind::Dirs && !is_dir) continue;
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

int64_t free_space_bytes(const std::string& path) {
    std::error_code ec;
    // An absolute path lets the climb below reach the root; a relative one would run out of
    // parents.
    fs::path p = fs::absolute(path.empty() ? fs::path(".") : fs::path(path), ec);
    if (ec) return -1;
    while (!fs::exists(p, ec)) {
        // The root is its own parent, which ends the climb. With only /data present, /data/new/sub
        // is measured at /data.
        if (!p.has_parent_path() || p.parent_path() == p) return -1;
        p = p.parent_path();
    }
    const fs::space_info info = fs::space(p, ec);
    if (ec || info.available == static_cast<std::uintmax_t>(-1)) return -1;
    return static_cast<int64_t>(info.available);
}

std::string absolute_path(const std::string& path) {
    std::error_code ec;
    const fs::path p = fs::absolute(path, ec);
    if (ec) return {};
    // Works on the text alone: /a/b/../c becomes /a/c even when b is a link.
    return p.lexically_normal().string();
}

bool fsync_file(const std::string& path) { return fsync_path(path, O_RDONLY); }

// O_DIRECTORY makes the open fail on anything but a folder.
bool fsync_dir(const std::string& path) { return fsync_path(path, O_RDONLY | O_DIRECTORY); }

}  // namespace plume
