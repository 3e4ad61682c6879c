#pragma once
// Read-only ZIP archives, from a file or from bytes in memory. Entries are read into memory by name;
// nothing is ever extracted to disk.
//
// Entry names come as the archive stores them, byte for byte and with their stored length, so a
// name holding a NUL or another control character is seen whole rather than cut at the NUL.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plume {

class ZipReader {
public:
    ZipReader();
    ~ZipReader();
    ZipReader(ZipReader&&) noexcept;
    ZipReader& operator=(ZipReader&&) noexcept;
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // Either closes what was open first; false when the bytes are not a readable ZIP archive.
    bool open_file(const std::string& path);
    bool open_memory(std::vector<uint8_t> bytes);
    void close();
    bool is_open() const;

    // The stored names, in the archive's own order, duplicates included.
    const std::vector<std::string>& entry_names() const;
    bool has_entry(std::string_view name) const;

    enum class ReadStatus { Ok, Missing, TooLarge, Failed };
    struct Entry {
        ReadStatus status = ReadStatus::Missing;
        std::vector<uint8_t> data;
    };
    // The first entry of that name, whole. The limit counts the bytes actually inflated, whatever
    // size the entry's header declares: past it the read stops with TooLarge and no data.
    Entry read_entry(std::string_view name, size_t max_bytes) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace plume
