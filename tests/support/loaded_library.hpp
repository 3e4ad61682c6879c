// Whether a shared library whose file name contains `name` is mapped into this process.
#pragma once

#include <link.h>

#include <string>

namespace marrowby::testing {

inline bool library_loaded(const std::string& name) {
    struct Look {
        const std::string* name;
        bool found;
    } look{&name, false};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* l = static_cast<Look*>(data);
            if (info->dlpi_name && std::string(info->dlpi_name).find(*l->name) != std::string::npos) l->found = true;
            return 0;
        },
        &look);
    return look.found;
}

}  // namespace marrowby::testing
