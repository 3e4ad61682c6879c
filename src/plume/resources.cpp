/*
 * Turns a relative resource name into a path below one base folder and reads the file there whole.
 * Names pass a segment check before they are joined to the folder, and a refused name becomes an
 * empty path, which the existence check and both readers treat as not found. The base folder is an
 * override kept under a mutex, or else is derived from the executable's own location.
 */
#include "plume/resources.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

namespace plume {

namespace {

std::mutex& dir_mutex() {
    static std::mutex m;
    return m;
}

std::string& dir_override() {
    static std::string dir;
    return dir;
}

bool rel_is_safe(std::string_view rel) { return !rel.empty() && rel.front() != '/' && stays_below(rel); }

template <class Out>
std::optional<Out> read_whole(std::string_view rel) {
    const std::string path = resource_path(rel);
    if (path.empty()) return std::nullopt;
    std::error_code ec;
    // The error_code overload turns a file system error into nullopt instead of an exception, and
    // a directory is turned away before it is opened.
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    Out out;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg gives -1 on failure, which would become a huge size in the cast below.
    if (size < 0) return std::nullopt;
    in.seekg(0, std::ios::beg);
    out.resize(static_cast<size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(out.data()), size)) return std::nullopt;
    return out;
}

}  // namespace

std::string executable_dir() {
    // Worked out once, on the first call; later calls copy the kept string.
    static const std::string dir = [] {
        std::error_code ec;
        const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        return ec ? std::string() : exe.parent_path().string();
    }();
    return dir;
}

void set_resources_dir(const std::string& path) {
    std::lock_guard lock(dir_mutex());
    dir_override() = path;
}

std::string resources_dir() {
    {
        // Copied out under the lock, so a set_resources_dir on another thread cannot change the
        // string midway.
        std::lock_guard lock(dir_mutex());
        if (!dir_override().empty()) return dir_override();
    }
    const std::string exe = executable_dir();
    return exe.empty() ? std::string("res") : exe + "/res";
}

bool stays_below(std::string_view rel) {
    if (rel.find('\0') != std::string_view::npos) return false;
    size_t start = 0;
    while (start <= rel.size()) {
        size_t end = rel.find('/', start);
        if (end == std::string_view::npos) end = rel.size();
        // A whole segment has to match: "a/../b" is refused, while "a..b" and "..c/d" pass.
        if (rel.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

std::string resource_path(std::string_view rel) {
    if (!rel_is_safe(rel)) return {};
    std::string dir = resources_dir();
    if (!dir.empty() && dir.back() != '/') dir.push_back('/');
    dir.append(rel);
    return dir;
}

bool resource_exists(std::string_view rel) {
    const std::string path = resource_path(rel);
    if (path.empty()) return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

std::optional<std::string> read_resource_text(std::string_view rel) { return read_whole<std::string>(rel); }

std::optional<std::vector<uint8_t>> read_resource_bytes(std::string_view rel) {
    return read_whole<std::vector<uint8_t>>(rel);
}

}  // namespace plume
