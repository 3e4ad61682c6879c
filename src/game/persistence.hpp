#pragma once
// Whole-file JSON records written so that an interruption at any point leaves a readable copy:
// for a path P, P is the current copy, P.tmp the new text while a write is under way and
// P.replace-old the copy P held before the last successful write. Stateless; failures are
// return values and nothing is logged here (callers decide what to report).
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "plume/variant.hpp"

namespace marrowby {

class MarrowbyPersistence {
public:
    MarrowbyPersistence() = delete;

    // Every file step a write or read is made of, one function each, so a test can make any step
    // fail or stop there. Paths here are operating-system paths; the operations below also take
    // "user://" and "res://" names and turn them into those.
    struct FileOps {
        std::function<bool(const std::string& path)> exists;
        std::function<bool(const std::string& path)> remove;
        // Creates or truncates for writing: a handle, or -1.
        std::function<int(const std::string& path)> open_for_write;
        // All of the text, or false.
        std::function<bool(int handle, std::string_view text)> write;
        // The file's data on the disk itself, not just in the system's cache.
        std::function<bool(int handle)> sync;
        std::function<bool(int handle)> close;
        // Replaces `to` when present.
        std::function<bool(const std::string& from, const std::string& to)> rename;
        // Makes the folder's entries (creations, renames, removals) durable.
        std::function<bool(const std::string& folder)> sync_folder;
        // The whole text; nothing when missing or unreadable.
        std::function<std::optional<std::string>(const std::string& path)> read;

        // open/write/fsync/close/rename/unlink.
        static const FileOps& posix();
    };

    // The record in the file at the path (a new one); empty when the file is missing, unreadable
    // or does not hold a JSON object. Side files are not looked at.
    static plume::Dictionary read_dictionary_exact(const std::string& path);
    // The first of path, path.tmp and path.replace-old that holds a JSON object; empty when none.
    static plume::Dictionary read_dictionary(const std::string& path);
    // True only when the new text, synced to disk, is in place at the path and reads back as an
    // object.
    // On false the current copy is as it was before (or restored from path.replace-old).
    static bool write_dictionary(const std::string& path, const plume::Dictionary& data);

    static plume::Dictionary read_dictionary_exact(const std::string& path, const FileOps& ops);
    static plume::Dictionary read_dictionary(const std::string& path, const FileOps& ops);
    static bool write_dictionary(const std::string& path, const plume::Dictionary& data, const FileOps& ops);
};

}  // namespace marrowby
