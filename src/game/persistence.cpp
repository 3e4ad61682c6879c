#include "game/persistence.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>

#include "plume/json.hpp"
#include "plume/os.hpp"

namespace marrowby {

using plume::Dictionary;
using plume::Variant;
using FileOps = MarrowbyPersistence::FileOps;

namespace {

constexpr const char* TMP_SUFFIX = ".tmp";
constexpr const char* REPLACE_OLD_SUFFIX = ".replace-old";

MarrowbyPersistence::Entry posix_entry(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? MarrowbyPersistence::Entry::Missing
                                                   : MarrowbyPersistence::Entry::Other;
    return S_ISREG(st.st_mode) ? MarrowbyPersistence::Entry::File : MarrowbyPersistence::Entry::Other;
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

MarrowbyPersistence::Text posix_read(const std::string& path, size_t limit) {
    using Status = MarrowbyPersistence::Text::Status;
    MarrowbyPersistence::Text out;
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        out.status = errno == ENOENT ? Status::Missing : Status::Failed;
        out.error = errno;
        return out;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        if (static_cast<unsigned long long>(st.st_size) > limit) {
            ::close(fd);
            out.status = Status::TooLarge;
            return out;
        }
        out.text.reserve(static_cast<size_t>(st.st_size));
    }
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            out.error = errno;
            ::close(fd);
            out.status = Status::Failed;
            out.text.clear();
            return out;
        }
        if (n == 0) break;
        // A file that grows while it is read (or reports no size) is bounded all the same.
        if (out.text.size() + static_cast<size_t>(n) > limit) {
            ::close(fd);
            out.status = Status::TooLarge;
            out.text.clear();
            return out;
        }
        out.text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    out.status = Status::Read;
    return out;
}

std::string folder_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

void clean_text_in(plume::Variant& v);

void clean_text_in(Dictionary& d) {
    bool bad_key = false;
    for (size_t i = 0; i < d.size(); ++i) {
        clean_text_in(d.value_at(i));
        const Variant& key = d.key_at(i);
        bad_key = bad_key || (key.is_string() && MarrowbyPersistence::clean_utf8(key.str()) != key.str());
    }
    if (!bad_key) return;
    // Keys are fixed in place: the record is built again, in its order. Two keys that clean to
    // the same text keep the first place and the last value, as a repeated key does in JSON.
    Dictionary cleaned;
    cleaned.reserve(d.size());
    for (size_t i = 0; i < d.size(); ++i) {
        const Variant& key = d.key_at(i);
        cleaned[key.is_string() ? Variant(MarrowbyPersistence::clean_utf8(key.str())) : key] = d.value_at(i);
    }
    d = cleaned;
}

void clean_text_in(plume::Variant& v) {
    if (v.is_string()) {
        std::string cleaned = MarrowbyPersistence::clean_utf8(v.str());
        if (cleaned != v.str()) v = Variant(std::move(cleaned));
    } else if (v.is_array()) {
        for (Variant& item : v.as_array()) clean_text_in(item);
    } else if (v.is_dictionary()) {
        Dictionary d = v.as_dictionary();
        const void* before = d.identity();
        clean_text_in(d);
        if (d.identity() != before) v = Variant(d);
    }
}

// What one file of the family holds.
struct Found {
    enum Kind { Record, NoRecord, Refused } kind = NoRecord;
    Dictionary record;
    // Why a refused file cannot serve as a copy.
    std::string reason;
};

Found examine(const std::string& path, const FileOps& ops) {
    using Status = MarrowbyPersistence::Text::Status;
    switch (ops.entry(path)) {
        case MarrowbyPersistence::Entry::Missing: return {};
        case MarrowbyPersistence::Entry::Other: return {Found::Refused, {}, "it is not a regular file"};
        case MarrowbyPersistence::Entry::File: break;
    }
    const MarrowbyPersistence::Text text = ops.read(path, MarrowbyPersistence::MAX_FILE_BYTES);
    switch (text.status) {
        case Status::Missing: return {};
        case Status::Failed:
            return {Found::Refused,
                    {},
                    text.error ? std::error_code(text.error, std::generic_category()).message()
                               : std::string("it could not be read")};
        case Status::TooLarge:
            return {Found::Refused,
                    {},
                    "it is larger than " + std::to_string(MarrowbyPersistence::MAX_FILE_BYTES >> 20) + " MB"};
        case Status::Read: break;
    }
    if (MarrowbyPersistence::holds_more_values_than(text.text, MarrowbyPersistence::MAX_VALUES))
        return {
            Found::Refused, {}, "it holds more than " + std::to_string(MarrowbyPersistence::MAX_VALUES) + " values"};
    plume::JsonParseResult parsed = plume::json_parse(text.text);
    if (!parsed.ok || !parsed.value.is_dictionary()) return {};
    Dictionary record = parsed.value.dict();
    clean_text_in(record);
    return {Found::Record, record, {}};
}

// A file we just wrote counts only when it reads back as a record.
bool reads_back(const std::string& path, const FileOps& ops) { return examine(path, ops).kind == Found::Record; }

// Moves the file at `path` to the first free name `path.<tag>`, `path.<tag>-2`, ... and lists it.
// False when it could not be moved: it stays where it was.
bool move_aside(const std::string& path, const char* tag, const std::string& reason, const FileOps& ops,
                MarrowbyPersistence::SetAsideList* list) {
    std::string kept_as;
    for (int n = 1; n <= 99 && kept_as.empty(); ++n) {
        std::string name = path + "." + tag;
        if (n > 1) {
            name += '-';
            name += std::to_string(n);
        }
        if (ops.entry(name) == MarrowbyPersistence::Entry::Missing) kept_as = name;
    }
    const bool moved = !kept_as.empty() && ops.rename(path, kept_as);
    if (list) list->push_back({path, moved ? kept_as : std::string(), reason});
    return moved;
}

// The copy in one file, a refused file being set aside on the way.
std::optional<Dictionary> read_object(const std::string& path, const FileOps& ops,
                                      MarrowbyPersistence::SetAsideList* list) {
    Found found = examine(path, ops);
    if (found.kind == Found::Refused) move_aside(path, "set-aside", found.reason, ops, list);
    if (found.kind != Found::Record) return std::nullopt;
    return std::move(found.record);
}

// Makes room at a side path: a stale file is removed; anything else there is moved aside whole.
bool clear_side_path(const std::string& path, const FileOps& ops, MarrowbyPersistence::SetAsideList* list) {
    switch (ops.entry(path)) {
        case MarrowbyPersistence::Entry::Missing: return true;
        case MarrowbyPersistence::Entry::File: ops.remove(path); return true;
        case MarrowbyPersistence::Entry::Other:
            return move_aside(path, "set-aside", "it is not a regular file", ops, list);
    }
    return false;
}

}  // namespace

const FileOps& FileOps::posix() {
    static const FileOps ops{posix_entry, posix_remove, posix_open_for_write, posix_write, posix_sync,
                             posix_close, posix_rename, posix_sync_folder,    posix_read};
    return ops;
}

std::string MarrowbyPersistence::clean_utf8(std::string_view s) {
    // The fast path: most text is valid, and then it comes back as it was.
    std::string out;
    size_t copied = 0;
    const auto byte = [&s](size_t i) { return static_cast<unsigned char>(s[i]); };
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = byte(i);
        if (c < 0x80) {
            ++i;
            continue;
        }
        // Length and the range the second byte must fall in, by the first byte.
        size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) length = 2;
        else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;   // overlong
            if (c == 0xED) high = 0x9F;  // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;   // overlong
            if (c == 0xF4) high = 0x8F;  // past U+10FFFF
        }
        size_t good = length ? 1 : 0;
        while (good > 0 && good < length && i + good < s.size()) {
            const unsigned char next = byte(i + good);
            const bool fits = good == 1 ? next >= low && next <= high : (next & 0xC0) == 0x80;
            if (!fits) break;
            ++good;
        }
        if (good == length && length > 0) {
            i += length;
            continue;
        }
        // The bad sequence is its longest start that could have begun a character (at least one byte).
        out.append(s.data() + copied, i - copied);
        out += "\xEF\xBF\xBD";
        i += std::max<size_t>(good, 1);
        copied = i;
    }
    if (copied == 0) return std::string(s);
    out.append(s.data() + copied, s.size() - copied);
    return out;
}

Dictionary MarrowbyPersistence::read_dictionary_exact(const std::string& path, SetAsideList* set_aside) {
    return read_dictionary_exact(path, FileOps::posix(), set_aside);
}

Dictionary MarrowbyPersistence::read_dictionary(const std::string& path, SetAsideList* set_aside) {
    return read_dictionary(path, FileOps::posix(), set_aside);
}

bool MarrowbyPersistence::write_dictionary(const std::string& path, const Dictionary& data, SetAsideList* set_aside) {
    return write_dictionary(path, data, FileOps::posix(), set_aside);
}

// The parser builds a new record, so what is returned shares nothing with anyone.
Dictionary MarrowbyPersistence::read_dictionary_exact(const std::string& game_path, const FileOps& ops,
                                                      SetAsideList* set_aside) {
    const std::string path = plume::globalize_path(game_path);
    if (path.empty()) return Dictionary();
    return read_object(path, ops, set_aside).value_or(Dictionary());
}

Dictionary MarrowbyPersistence::read_dictionary(const std::string& game_path, const FileOps& ops,
                                                SetAsideList* set_aside) {
    const std::string path = plume::globalize_path(game_path);
    if (path.empty()) return Dictionary();
    for (const std::string& candidate : {path, path + TMP_SUFFIX, path + REPLACE_OLD_SUFFIX}) {
        if (std::optional<Dictionary> found = read_object(candidate, ops, set_aside)) return *found;
    }
    return Dictionary();
}

bool MarrowbyPersistence::write_dictionary(const std::string& game_path, const Dictionary& data, const FileOps& ops,
                                           SetAsideList* set_aside) {
    // "user://" and "res://" names become the system's paths; an empty one (no name, or a
    // resource name that leaves the resources folder) would put the side files in the working
    // folder.
    const std::string path = plume::globalize_path(game_path);
    if (path.empty()) return false;
    const std::string tmp_path = path + TMP_SUFFIX;
    const std::string old_path = path + REPLACE_OLD_SUFFIX;
    const std::string folder = folder_of(path);

    const std::string text = plume::json_write(plume::Variant(data));
    if (!clear_side_path(tmp_path, ops, set_aside)) return false;

    const int handle = ops.open_for_write(tmp_path);
    if (handle < 0) return false;
    // The data must be on disk before a rename makes it current, or a power cut can leave an
    // empty file under the main name (and then the old copy gone with the next write).
    bool written = ops.write(handle, text) && ops.sync(handle);
    written = ops.close(handle) && written;
    if (!written || !reads_back(tmp_path, ops)) {
        ops.remove(tmp_path);
        return false;
    }

    if (!clear_side_path(old_path, ops, set_aside)) {
        ops.remove(tmp_path);
        return false;
    }
    // The first write to a path has no current copy to keep. Something other than a file in the
    // main place (a folder) goes to a name of its own, never into a side path a later write clears.
    bool kept_current = false;
    switch (ops.entry(path)) {
        case Entry::Missing: break;
        case Entry::File:
            if (!ops.rename(path, old_path)) {
                ops.remove(tmp_path);
                return false;
            }
            kept_current = true;
            break;
        case Entry::Other:
            if (!move_aside(path, "set-aside", "it is not a regular file", ops, set_aside)) {
                ops.remove(tmp_path);
                return false;
            }
            break;
    }

    if (!ops.rename(tmp_path, path)) {
        if (kept_current) ops.rename(old_path, path);
        ops.remove(tmp_path);
        ops.sync_folder(folder);
        return false;
    }

    if (!reads_back(path, ops)) {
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

// An upper bound on the values the text holds: every list item and record entry past the first
// of its container follows a ',', and every container opens with a bracket.
bool MarrowbyPersistence::holds_more_values_than(std::string_view text, size_t limit) {
    size_t values = 1;
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == ',' || c == '[' || c == '{') {
            if (++values > limit) return true;
        }
    }
    return false;
}

}  // namespace marrowby
