#pragma once
// Plain file access. Every operation reports failure as a value (false, empty, nullopt, -1); no
// exception leaves here. Paths are ordinary filesystem paths; turn "user://" and "res://" names
// into them with plume::globalize_path (os.hpp) first.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plume {

std::optional<std::string> read_text_file(const std::string& path);
std::optional<std::vector<uint8_t>> read_bytes_file(const std::string& path);
// Truncates and writes the whole file; false when any byte could not be written or the close failed.
bool write_text_file(const std::string& path, std::string_view text);
bool write_bytes_file(const std::string& path, std::span<const uint8_t> bytes);

bool file_exists(const std::string& path);  // a regular file (or a link to one)
bool dir_exists(const std::string& path);
// std::rename semantics: an existing target file is replaced atomically.
bool rename_file(const std::string& from, const std::string& to);
// Removes a file or an empty folder; false when nothing was there or it could not be removed.
bool remove_file(const std::string& path);
// Creates the folder and its parents; true when the folder exists afterwards.
bool make_dirs(const std::string& path);

enum class ListKind { All, Files, Dirs };
// Entry names (not paths) in byte order; empty when the folder cannot be read.
std::vector<std::string> list_dir(const std::string& path, ListKind kind = ListKind::All);

// Bytes available to this user on the filesystem holding `path`. A path that does not exist yet is
// measured at its nearest existing parent (a download folder about to be created). -1 on failure.
int64_t free_space_bytes(const std::string& path);
// Absolute, lexically normalised; empty on failure.
std::string absolute_path(const std::string& path);

// Flush a file's data, or a folder's entries (after a rename), to the disk.
bool fsync_file(const std::string& path);
bool fsync_dir(const std::string& path);

}  // namespace plume
