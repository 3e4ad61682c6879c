#pragma once
// Whole-file JSON records written so that an interruption at any point leaves a readable copy:
// for a path P, P is the current copy, P.tmp the new text while a write is under way and
// P.replace-old the copy P held before the last successful write. Stateless; failures are
// return values and nothing is logged here (callers decide what to report).
//
// A file that is there but cannot serve as a copy (it cannot be read, it is too large, or it is
// not a regular file) is never removed or replaced: whoever meets it first moves it to a name of
// its own beside it and says so in the caller's list, so the copy is kept and saving goes on.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "plume/variant.hpp"

namespace marrowby {

class MarrowbyPersistence {
public:
    MarrowbyPersistence() = delete;

    // Larger files are refused unread (today's saves are about 30 kB), and so is text holding more
    // values than this (list items and record entries), before any is built.
    static constexpr size_t MAX_FILE_BYTES = size_t{8} << 20;
    static constexpr size_t MAX_VALUES = 200'000;

    enum class Entry { Missing, File, Other };

    // What reading a file gave.
    struct Text {
        enum class Status { Read, Missing, Failed, TooLarge };
        Status status = Status::Missing;
        std::string text;
        // The system's error number when Failed.
        int error = 0;
    };

    // A file moved out of the way instead of being read, removed or replaced.
    struct SetAside {
        std::string path;
        // Where it is now; empty when it could not be moved (then nothing was written over it).
        std::string kept_as;
        std::string reason;
    };
    using SetAsideList = std::vector<SetAside>;

    // Every file step a write or read is made of, one function each, so a test can make any step
    // fail or stop there. Paths here are operating-system paths; the operations below also take
    // "user://" and "res://" names and turn them into those.
    struct FileOps {
        // Whether the name is free, a regular file (a link to one counts) or something else.
        std::function<Entry(const std::string& path)> entry;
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
        // The whole text when it holds at most `limit` bytes.
        std::function<Text(const std::string& path, size_t limit)> read;

        // open/write/fsync/close/rename/unlink.
        static const FileOps& posix();
    };

    // The record in the file at the path (a new one); empty when the file is missing, refused or
    // does not hold a JSON object. Side files are not looked at. Text that is not UTF-8 comes back
    // with each bad sequence replaced by U+FFFD. Refused files are set aside and listed.
    static plume::Dictionary read_dictionary_exact(const std::string& path, SetAsideList* set_aside = nullptr);
    // The first of path, path.tmp and path.replace-old that holds a JSON object; empty when none.
    static plume::Dictionary read_dictionary(const std::string& path, SetAsideList* set_aside = nullptr);
    // True only when the new text, synced to disk, is in place at the path and reads back as an
    // object.
    // On false the current copy is as it was before (or restored from path.replace-old).
    static bool write_dictionary(const std::string& path, const plume::Dictionary& data,
                                 SetAsideList* set_aside = nullptr);

    static plume::Dictionary read_dictionary_exact(const std::string& path, const FileOps& ops,
                                                   SetAsideList* set_aside = nullptr);
    static plume::Dictionary read_dictionary(const std::string& path, const FileOps& ops,
                                             SetAsideList* set_aside = nullptr);
    static bool write_dictionary(const std::string& path, const plume::Dictionary& data, const FileOps& ops,
                                 SetAsideList* set_aside = nullptr);

    // Text as UTF-8: each invalid sequence (its longest bad start) becomes one U+FFFD.
    static std::string clean_utf8(std::string_view text);
    // An upper bound on the values JSON text holds, counted without parsing it, so text holding far
    // more than a reader allows is refused before any of it is built.
    static bool holds_more_values_than(std::string_view text, size_t limit);
};

}  // namespace marrowby
