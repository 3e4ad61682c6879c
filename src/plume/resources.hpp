#pragma once
// The game's read-only resources folder. Paths handed in are relative to it; anything that could
// leave the folder (an absolute path, a ".." segment) is refused, because map files and packs name
// resources and must not reach the rest of the disk.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plume {

// Overrides the folder (the --resources-dir option). An empty path restores the default.
void set_resources_dir(const std::string& path);
// The folder in use: by default "res" next to the running executable.
std::string resources_dir();
// Folder of the running executable (from /proc/self/exe), "" when it cannot be read.
std::string executable_dir();

// A relative name that cannot climb out of the folder it is joined to: no ".." segment, no NUL.
bool stays_below(std::string_view rel);

// The full path of a resource, or "" when `rel` is empty, absolute or has a ".." segment.
std::string resource_path(std::string_view rel);
// True for an existing regular file inside the folder.
bool resource_exists(std::string_view rel);
std::optional<std::string> read_resource_text(std::string_view rel);
std::optional<std::vector<uint8_t>> read_resource_bytes(std::string_view rel);

}  // namespace plume
