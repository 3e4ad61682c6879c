/*
 * Opens a library with dlopen, calls its entry function and reports the outcome as a status, with
 * the record on success or the loader's message when the open fails.
 */
#include "plume/shared_library.hpp"

#include <dlfcn.h>

#include "plume/files.hpp"

namespace plume {

LibraryEntry open_library_entry(const std::string& absolute_path, const char* entry_symbol) {
    LibraryEntry out;
    if (absolute_path.empty() || !file_exists(absolute_path)) return out;
    void* handle = dlopen(absolute_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // Read at once, since dlerror returns the latest message and then clears it.
        const char* why = dlerror();
        out.status = LibraryEntryStatus::NOT_LOADABLE;
        out.error = why ? why : absolute_path;
        return out;
    }
    using Entry = const void* (*)();
    const auto entry = reinterpret_cast<Entry>(dlsym(handle, entry_symbol));
    out.record = entry ? entry() : nullptr;
    out.status = out.record ? LibraryEntryStatus::OPENED : LibraryEntryStatus::NO_ENTRY;
    return out;
}

}  // namespace plume
