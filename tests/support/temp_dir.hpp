#pragma once
// A fresh folder under the system temp folder for one test, removed with everything in it at the
// end. A folder that cannot be made throws with the reason, which fails the test where it stands:
// a test must never go on writing into "" or a shared folder.
#include <string>
#include <string_view>

namespace marrowby::testing {

class TempDir {
public:
    explicit TempDir(std::string_view prefix = "marrowby-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + name.
    std::string file(std::string_view name) const;

private:
    std::string path_;
};

}  // namespace marrowby::testing
