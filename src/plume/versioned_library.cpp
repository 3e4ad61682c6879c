#include "plume/versioned_library.hpp"

#include <dlfcn.h>

#include "plume/files.hpp"

namespace plume {

VersionedLibrary::Status VersionedLibrary::open_file() {
    if (handle_ != nullptr) return Status::Loaded;
    if (path_.empty() || !file_exists(path_)) return Status::Missing;
    // RTLD_LOCAL: the library's own symbols stay its own; it shares the engine through libplume.so.
    handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* why = dlerror();
        error_ = why ? why : path_;
        return Status::NotLoadable;
    }
    return Status::Loaded;
}

void* VersionedLibrary::find_symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

}  // namespace plume
