/*
 * Runs the include checker as a separate program, on the real source tree and on small trees built
 * in the temporary folder. Each small tree carries a copy of the repository's ARCHITECTURE.md, so
 * the cases are judged by the real map and an edit to that map can change their results. A failing
 * case adds or replaces one file in a tree the checker otherwise accepts, then looks for exit
 * status 1 and the expected message.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "run_tool.hpp"

namespace fs = std::filesystem;

namespace {

// Exit status and everything the checker printed, run on `root`.
std::pair<int, std::string> check(const fs::path& root) {
    // The quotes keep a root with spaces in one argument, and 2>&1 brings error output into the
    // returned string.
    return tool_test::run(std::string(MARROWBY_CHECK_INCLUDES) + " '" + root.string() + "' 2>&1");
}

// A few files under the repository's own include map.
class IncludeTree {
public:
    IncludeTree() {
        // The name holds only the process id, so two trees in one process would share a folder:
        // one must be destroyed before the next is built.
        root_ = fs::temp_directory_path() / ("check_includes_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
        fs::copy_file(fs::path(MARROWBY_SOURCE_DIR) / "ARCHITECTURE.md", root_ / "ARCHITECTURE.md");
        // The starting files must all pass. Between them they cover includes across folders, a
        // system header and, in wire.cpp, a bare file name.
        write("src/runtime/accordium/site_drawing.cpp",
              "#include \"runtime/accordium/runtime_accordium.hpp\"\n#include \"runtime/navigation/paths.hpp\"\n"
              "#include \"runtime/render/render_palette.hpp\"\n#include \"plume/variant.hpp\"\n#include <vector>\n");
        write("src/server/marrowby_events.cpp",
              "#include \"server/marrowby_server.hpp\"\n#include \"game/protocol/marrowby_protocol.hpp\"\n");
        write("src/kit/wire.cpp", "#include \"wire.hpp\"\n#include \"kit/kit_build.hpp\"\n");
    }
    ~IncludeTree() { fs::remove_all(root_); }
    // The destructor deletes the folder, so a copy going out of scope would remove it from under
    // the other object.
    IncludeTree(const IncludeTree&) = delete;
    IncludeTree& operator=(const IncludeTree&) = delete;

    void write(const std::string& rel, const std::string& text) {
        fs::create_directories((root_ / rel).parent_path());
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the checker runs. An existing file is replaced whole.
        std::ofstream(root_ / rel) << text;
    }
    const fs::path& root() const { return root_; }

private:
    fs::path root_;
};

}  // namespace

TEST(CheckIncludes, TheRepositoryKeepsItsMap) {
    const auto [code, out] = check(MARROWBY_SOURCE_DIR);
    EXPECT_EQ(code, 0) << out;
}

TEST(CheckIncludes, FailsOnAnIncludeOutsideItsRow) {
    {
        // Proves the unchanged tree passes, so a failure in the loop comes from the added file.
        // The inner block also frees the shared folder before the loop builds its own trees.
        IncludeTree tree;
        const auto [code, out] = check(tree.root());
        ASSERT_EQ(code, 0) << out;
    }
    struct Case {
        const char* file;
        const char* text;
        const char* message;
    };
    // Blank lines count: the first case has its bad include after <cmath> and an empty line, hence
    // ":3:". In the last case the folder itself is the error, whatever the file includes.
    const Case cases[] = {
        {"src/runtime/accordium/site_drawing.cpp", "#include <cmath>\n\n#include \"runtime/render/frame.hpp\"\n",
         "src/runtime/accordium/site_drawing.cpp:3: \"runtime/render/frame.hpp\" is outside the row of "
         "src/runtime/accordium/"},
        {"src/kit/room_server.cpp", "#include \"game/build_environment.hpp\"\n",
         "src/kit/room_server.cpp:1: \"game/build_environment.hpp\" is outside the row of src/kit/"},
        {"src/plume/wire.hpp", "#include \"kit/wire.hpp\"\n",
         "src/plume/wire.hpp:1: \"kit/wire.hpp\" is outside the row of src/plume/"},
        {"src/service/badge_family.cpp", "#include \"runtime/session/runtime_session.hpp\"\n",
         "\"runtime/session/runtime_session.hpp\" is outside the row of src/service/"},
        {"src/newfolder/a.cpp", "#include \"plume/variant.hpp\"\n",
         "src/newfolder/a.cpp:1: no row of the include map holds this file"},
    };
    for (const Case& c : cases) {
        IncludeTree tree;
        tree.write(c.file, c.text);
        const auto [code, out] = check(tree.root());
        EXPECT_EQ(code, 1) << c.file << "\n" << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
}
