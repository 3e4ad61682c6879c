/*
 * Opening an archive reads it twice. read_stored_names walks the central directory to collect the
 * names, then libzip opens the same archive and names_agree compares the two listings position by
 * position. The State is built on the side and moved into the reader once both agree, so a failed
 * open leaves the reader closed. From then on a name's position in the list doubles as libzip's
 * entry index, which is how read_entry gets from a name to its data. Files and memory share one
 * parser because it fetches its bytes through a callback.
 */
#include "plume/zip.hpp"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

namespace plume {

namespace {

// libzip hands names out as C strings, with any NUL inside a name turned into a blank. The central
// directory is walked here as well to get every name byte for byte with its stored length.
using ReadAt = std::function<bool(uint64_t offset, size_t length, uint8_t* out)>;

// These are compared with the result of le32, so the lowest byte comes first in the archive:
// 0x06054b50 is stored as 50 4b 05 06.
constexpr uint32_t EOCD_SIGNATURE = 0x06054b50;
constexpr uint32_t ZIP64_LOCATOR_SIGNATURE = 0x07064b50;
constexpr uint32_t ZIP64_EOCD_SIGNATURE = 0x06064b50;
constexpr uint32_t CENTRAL_HEADER_SIGNATURE = 0x02014b50;
// Both sizes cover the fixed part of a record; the variable-length fields follow it.
constexpr size_t EOCD_SIZE = 22;
constexpr size_t CENTRAL_HEADER_SIZE = 46;
// A directory this large is no archive anyone made for us; the bound keeps a forged size from
// allocating without end.
constexpr uint64_t MAX_DIRECTORY_BYTES = uint64_t{256} << 20;

// The bytes are put together one by one, so neither the alignment of p nor the host's byte order
// matters: 34 12 gives 0x1234.
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint64_t le64(const uint8_t* p) { return uint64_t(le32(p)) | (uint64_t(le32(p + 4)) << 32); }

// On false the list may be partly filled; both callers then throw away the State that holds it.
bool read_stored_names(uint64_t total, const ReadAt& read_at, std::vector<std::string>& names) {
    if (total < EOCD_SIZE) return false;
    // The end record may be followed by a comment of up to 65535 bytes, so it starts within the
    // last 22 + 65535 = 65557 bytes.
    const size_t tail_len = size_t(std::min<uint64_t>(total, EOCD_SIZE + 0xFFFF));
    std::vector<uint8_t> tail(tail_len);
    if (!read_at(total - tail_len, tail_len, tail.data())) return false;
    size_t eocd = SIZE_MAX;
    // The search starts at the last offset where a whole end record fits and goes backwards, so
    // the match nearest the end wins and its fixed fields lie inside the buffer. With a 22-byte
    // tail, i starts at 1 and just offset 0 is tried.
    for (size_t i = tail_len - EOCD_SIZE + 1; i-- > 0;) {
        if (le32(&tail[i]) == EOCD_SIGNATURE) {
            eocd = i;
            break;
        }
    }
    if (eocd == SIZE_MAX) return false;
    const uint64_t eocd_pos = total - tail_len + eocd;
    uint64_t count = le16(&tail[eocd + 10]);
    uint64_t dir_size = le32(&tail[eocd + 12]);
    uint64_t dir_offset = le32(&tail[eocd + 16]);
    // A field filled with ones means its real value is in the ZIP64 record. One such field is
    // enough to take all three values from there.
    if (count == 0xFFFF || dir_size == 0xFFFFFFFF || dir_offset == 0xFFFFFFFF) {
        uint8_t locator[20];
        // The locator stands directly before the end record. The size check comes first, or the
        // unsigned subtraction would wrap.
        if (eocd_pos < sizeof locator || !read_at(eocd_pos - sizeof locator, sizeof locator, locator)) return false;
        if (le32(locator) != ZIP64_LOCATOR_SIGNATURE) return false;
        uint8_t record[56];
        const uint64_t record_pos = le64(locator + 8);
        // Compared by subtraction because record_pos comes from the archive: adding 56 to a value
        // near the top of 64 bits would wrap and pass.
        if (record_pos > total || total - record_pos < sizeof record || !read_at(record_pos, sizeof record, record))
            return false;
        if (le32(record) != ZIP64_EOCD_SIGNATURE) return false;
        count = le64(record + 32);
        dir_size = le64(record + 40);
        dir_offset = le64(record + 48);
    }
    if (dir_size > MAX_DIRECTORY_BYTES || dir_offset > total || total - dir_offset < dir_size) return false;
    // A header takes at least 46 bytes, so a 460-byte directory holds at most 10 entries. This
    // also bounds the reserve below, whatever count the archive claims.
    if (count > dir_size / CENTRAL_HEADER_SIZE) return false;
    std::vector<uint8_t> dir(static_cast<size_t>(dir_size));
    if (dir_size > 0 && !read_at(dir_offset, dir.size(), dir.data())) return false;
    names.clear();
    names.reserve(size_t(count));
    size_t at = 0;
    for (uint64_t i = 0; i < count; ++i) {
        // `at` stays at or below dir.size(), since a record is checked to fit before it is stepped
        // over, so this subtraction cannot wrap.
        if (dir.size() - at < CENTRAL_HEADER_SIZE || le32(&dir[at]) != CENTRAL_HEADER_SIGNATURE) return false;
        const size_t name_len = le16(&dir[at + 28]);
        // The name, extra field and comment follow the fixed header in that order. A 5-byte name
        // with a 10-byte extra field and no comment makes 46 + 5 + 10 = 61 bytes.
        const size_t record_len = CENTRAL_HEADER_SIZE + name_len + le16(&dir[at + 30]) + le16(&dir[at + 32]);
        if (dir.size() - at < record_len) return false;
        names.emplace_back(reinterpret_cast<const char*>(&dir[at + CENTRAL_HEADER_SIZE]), name_len);
        at += record_len;
    }
    return true;
}

}  // namespace

struct ZipReader::State {
    zip_t* archive = nullptr;
    // libzip reads straight from this buffer, so it must stay unchanged while the archive is open.
    std::vector<uint8_t> bytes;  // the archive itself when opened from memory
    std::vector<std::string> names;

    // The destructor body runs before the members are destroyed, so the archive is let go while
    // `bytes` still exists.
    ~State() {
        if (archive) zip_discard(archive);
    }

    // libzip and the walk above must see the same entries in the same order, or names could be
    // matched to the wrong data.
    bool names_agree() const {
        const zip_int64_t count = zip_get_num_entries(archive, 0);
        if (count < 0 || uint64_t(count) != names.size()) return false;
        for (size_t i = 0; i < names.size(); ++i) {
            // The raw flag asks for the name without character set conversion; a converted name
            // could differ from the stored bytes.
            const char* name = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_RAW);
            if (!name) return false;
            // libzip shows a NUL inside a name as a blank.
            std::string shown = names[i];
            std::replace(shown.begin(), shown.end(), '\0', ' ');
            if (std::string_view(name) != shown) return false;
        }
        return true;
    }
};

// These are defaulted here, where State is complete, because unique_ptr needs the full type to
// delete it.
ZipReader::ZipReader() = default;
ZipReader::~ZipReader() = default;
ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;

void ZipReader::close() { state_.reset(); }

bool ZipReader::is_open() const { return state_ != nullptr; }

bool ZipReader::open_file(const std::string& path) {
    close();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    auto state = std::make_unique<State>();
    bool listed = false;
    if (fseeko(file, 0, SEEK_END) == 0) {
        const off_t total = ftello(file);
        listed = total >= 0 && read_stored_names(
                                   uint64_t(total),
                                   [file](uint64_t offset, size_t length, uint8_t* out) {
                                       return fseeko(file, off_t(offset), SEEK_SET) == 0 &&
                                              std::fread(out, 1, length, file) == length;
                                   },
                                   state->names);
    }
    std::fclose(file);
    if (!listed) return false;
    int error = 0;
    state->archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!state->archive || !state->names_agree()) return false;
    state_ = std::move(state);
    return true;
}

bool ZipReader::open_memory(std::vector<uint8_t> bytes) {
    close();
    auto state = std::make_unique<State>();
    state->bytes = std::move(bytes);
    // The reference is to the vector inside the heap-allocated State, so it and libzip's pointer
    // stay good when the State's ownership moves to the reader.
    const std::vector<uint8_t>& data = state->bytes;
    const bool listed = read_stored_names(
        data.size(),
        [&data](uint64_t offset, size_t length, uint8_t* out) {
            if (offset > data.size() || data.size() - offset < length) return false;
            if (length) std::memcpy(out, data.data() + offset, length);
            return true;
        },
        state->names);
    if (!listed) return false;
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the buffer's ownership with State; libzip will not free it.
    zip_source_t* source = zip_source_buffer_create(data.data(), data.size(), 0, &error);
    if (source) {
        state->archive = zip_open_from_source(source, ZIP_RDONLY, &error);
        // A successful open takes over the source; after a failed one it still has to be freed
        // here.
        if (!state->archive) zip_source_free(source);
    }
    zip_error_fini(&error);
    if (!state->archive || !state->names_agree()) return false;
    state_ = std::move(state);
    return true;
}

// The returned list belongs to the open archive, so the reference ends with close() or the next
// open. A closed reader gives a shared empty list.
const std::vector<std::string>& ZipReader::entry_names() const {
    static const std::vector<std::string> none;
    return state_ ? state_->names : none;
}

bool ZipReader::has_entry(std::string_view name) const {
    const std::vector<std::string>& names = entry_names();
    return std::find(names.begin(), names.end(), name) != names.end();
}

ZipReader::Entry ZipReader::read_entry(std::string_view name, size_t max_bytes) const {
    Entry entry;
    if (!state_) return entry;
    const std::vector<std::string>& names = state_->names;
    const auto found = std::find(names.begin(), names.end(), name);
    if (found == names.end()) return entry;
    // The name exists from here on, so the early returns below report Failed instead of the
    // default Missing.
    entry.status = ReadStatus::Failed;
    zip_file_t* file = zip_fopen_index(state_->archive, zip_uint64_t(found - names.begin()), 0);
    if (!file) return entry;
    constexpr size_t CHUNK = size_t{64} << 10;
    std::vector<uint8_t> data;
    for (;;) {
        // With a limit of 100 the first read asks for 101 bytes. An entry of 100 bytes then leads
        // to a read of 1 that returns 0 and ends the loop; a longer one reaches 101 and is
        // TooLarge.
        const size_t at = data.size();
        // One byte past the limit is asked for, so an entry of exactly the limit still passes.
        const size_t want = std::min(CHUNK, max_bytes - std::min(max_bytes, at) + 1);
        data.resize(at + want);
        const zip_int64_t got = zip_fread(file, data.data() + at, want);
        if (got < 0) {
            zip_fclose(file);
            return entry;
        }
        data.resize(at + size_t(got));
        if (data.size() > max_bytes) {
            zip_fclose(file);
            entry.status = ReadStatus::TooLarge;
            return entry;
        }
        if (got == 0) break;
    }
    // Closing reports a checksum that did not match.
    if (zip_fclose(file) != 0) return entry;
    // The data moves into the result after the close has succeeded, so a failed entry carries no
    // partial bytes.
    entry.status = ReadStatus::Ok;
    entry.data = std::move(data);
    return entry;
}

}  // namespace plume
