#pragma once
// A shared library opened by absolute path that exports one C function giving a record whose first
// field is its interface version (`uint32_t interface_version`). The version is read before
// anything else of the record is trusted, so a library built against another layout is refused
// rather than called. An opened library stays loaded until the process ends: code it made must
// outlive every object it handed out.
#include <cstdint>
#include <string>

namespace plume {

class VersionedLibrary {
public:
    enum class Status {
        Loaded,
        Missing,       // no file at the path
        NotLoadable,   // the file is not a library this process can open
        NoEntry,       // no entry function, or it gave no record
        OtherVersion,  // the record speaks another interface version
    };

    explicit VersionedLibrary(std::string absolute_path) : path_(std::move(absolute_path)) {}

    // Opens the library (once) and asks its entry function for the record.
    template <class Record>
    Status open(const char* entry_symbol, uint32_t expected_version) {
        if (record_ != nullptr) return Status::Loaded;
        const Status opened = open_file();
        if (opened != Status::Loaded) return opened;
        using Entry = const Record* (*)();
        const auto entry = reinterpret_cast<Entry>(find_symbol(entry_symbol));
        const Record* record = entry ? entry() : nullptr;
        if (record == nullptr) return Status::NoEntry;
        version_ = record->interface_version;
        if (version_ != expected_version) return Status::OtherVersion;
        record_ = record;
        return Status::Loaded;
    }

    // The record once open() said Loaded; null before.
    template <class Record>
    const Record* record() const {
        return static_cast<const Record*>(record_);
    }
    const std::string& path() const { return path_; }
    // The version the library declared; 0 before it was read.
    uint32_t version() const { return version_; }
    // What the system said when the library would not open.
    const std::string& error() const { return error_; }

private:
    Status open_file();
    void* find_symbol(const char* name) const;

    std::string path_;
    void* handle_ = nullptr;
    const void* record_ = nullptr;
    uint32_t version_ = 0;
    std::string error_;
};

}  // namespace plume
