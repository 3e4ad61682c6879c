#pragma once
// Code loaded at run time: a shared library opened by absolute path that exports one C entry
// function giving a record whose first field is the interface version it speaks. The library stays
// loaded until the process ends, since what it makes must outlive every caller.
#include <cstdint>
#include <string>

namespace plume {

enum class LibraryEntryStatus {
    OPENED,
    MISSING,       // no file at the path
    NOT_LOADABLE,  // not a library this process can open
    NO_ENTRY,      // no entry function, or it gave no record
};

struct LibraryEntry {
    LibraryEntryStatus status = LibraryEntryStatus::MISSING;
    // The entry's record; its first field is a uint32_t interface version, read before anything else.
    const void* record = nullptr;
    std::string error;  // what the system said when the library would not open

    uint32_t interface_version() const { return record ? *static_cast<const uint32_t*>(record) : 0; }
};

// RTLD_NOW | RTLD_LOCAL: the library's own symbols stay its own; it shares the engine through
// libplume.so. Opening the same path again gives the same handle.
LibraryEntry open_library_entry(const std::string& absolute_path, const char* entry_symbol);

}  // namespace plume
