#pragma once
// A user data folder of its own for one test, filled from a fixture family of save files
// (tests/fixtures/saves/families/<name>/), with readers for what the runtime left in it.
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "plume/json.hpp"
#include "plume/os.hpp"
#include "support/temp_dir.hpp"

namespace session_test {

class SaveFolder {
public:
    SaveFolder() { plume::set_user_data_dir(dir_.path()); }
    ~SaveFolder() { plume::set_user_data_dir(""); }

    const std::string& path() const { return dir_.path(); }
    std::string file(const std::string& name) const { return dir_.file(name); }

    void copy_family(const std::string& family) const {
        namespace fs = std::filesystem;
        const fs::path from = fs::path(MARROWBY_FIXTURES_DIR) / "saves" / "families" / family;
        for (const auto& entry : fs::directory_iterator(from))
            if (entry.path().filename() != ".keep")
                fs::copy_file(entry.path(), fs::path(path()) / entry.path().filename());
    }

    bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }
    std::optional<std::string> text(const std::string& name) const {
        std::ifstream in(file(name));
        if (!in) return std::nullopt;
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The record in the file (empty when missing or not a record).
    plume::Dictionary read(const std::string& name) const {
        const std::optional<std::string> t = text(name);
        if (!t) return plume::Dictionary();
        const plume::Variant v = plume::json_parse_value(*t);
        return v.is_dictionary() ? v.as_dictionary() : plume::Dictionary();
    }
    void write(const std::string& name, const std::string& text) const { std::ofstream(file(name)) << text; }
    void write(const std::string& name, const plume::Dictionary& data) const {
        write(name, plume::json_write(plume::Variant(data)));
    }
    size_t file_count() const {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(path())) ++n;
        return n;
    }

private:
    marrowby::testing::TempDir dir_{"marrowby-saves"};
};

}  // namespace session_test
