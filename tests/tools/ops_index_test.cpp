/*
 * Runs the operation index tool on a tiny source tree and checks both outcomes: the index it
 * writes, and its refusal when the code and the operation list disagree. OpsTree lays down a tree
 * the tool accepts, and each refusal case starts from a fresh one and changes a file or two, so
 * the expected message follows from that change. The tool is a separate process that sees the tree
 * only on disk, so edits must come before run(), and index() has something to read only after a
 * run that wrote it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "run_tool.hpp"

namespace fs = std::filesystem;

namespace {

// A tiny source tree of two layers, as the build hands it to the index tool.
class OpsTree {
public:
    OpsTree() {
        // The process id separates parallel test processes and the counter separates trees within
        // one, for example ops_index_4242_1 and then ops_index_4242_2.
        root_ =
            fs::temp_directory_path() / ("ops_index_" + std::to_string(::getpid()) + "_" + std::to_string(++count_));
        fs::remove_all(root_);
        // This first write also creates root_, because the parent folder of "ops" is root_ itself.
        // update_world is marked not_built, so the tree is valid without a body for it.
        write("ops",
              "# name | layer | parameters | result\n"
              "update_enemies | enemies | delta: float | void\n"
              "spawn_enemy | enemies | kind: String | Dictionary\n"
              "update_world | gameplay | delta: float | void | not_built\n"
              "## internal\n"
              "enemy_cell | enemies | pos: Vector2 | Array\n");
        write("src/runtime/enemies/runtime_enemies.hpp",
              "class RuntimeEnemies : public RuntimeGameplay {\n#include \"runtime/enemies/runtime_enemies_ops.hpp\"\n"
              "public:\n  plume::Array enemy_cell(plume::Vector2 pos);\n};\n");
        write("src/runtime/enemies/update.cpp",
              "#include \"x\"\n\nvoid RuntimeEnemies::update_enemies(double delta) {\n    spawn_enemy(\"a\");\n}\n"
              "plume::Array\nRuntimeEnemies::enemy_cell(plume::Vector2 pos) { return {}; }\n");
        // The qualified call looks much like a definition. Taken for one, it would give the
        // not_built update_world a body, and the tool would refuse the tree.
        write("src/runtime/enemies/spawning.cpp",
              "plume::Dictionary RuntimeEnemies::spawn_enemy(const std::string& kind) {\n"
              "    RuntimeGameplay::update_world(0.0);  // a call, not a body\n    return {};\n}\n");
    }
    ~OpsTree() { fs::remove_all(root_); }

    // Replaces the whole file, so a case that rewrites a starting file must repeat whatever it
    // still needs from it.
    void write(const std::string& rel, const std::string& text) {
        fs::create_directories((root_ / rel).parent_path());
        std::ofstream(root_ / rel) << text;
    }
    void remove(const std::string& rel) { fs::remove(root_ / rel); }

    // Exit status and everything the tool printed.
    std::pair<int, std::string> run() {
        // The arguments are the operation list, the source root and the output file. The index is
        // written inside the tree and goes away with it.
        const std::string cmd = std::string(MARROWBY_OPS_INDEX_TOOL) + " '" + (root_ / "ops").string() + "' '" +
                                root_.string() + "' '" + (root_ / "index.tsv").string() + "' 2>&1";
        return tool_test::run(cmd);
    }
    // Gives an empty string when the index was never written, as reading from an unopened stream
    // ends at once.
    std::string index() {
        std::ifstream in(root_ / "index.tsv");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    fs::path root_;
    // Incremented before use, so the first tree gets number 1.
    static inline int count_ = 0;
};

}  // namespace

TEST(OpsIndex, WritesWhereEachOperationLives) {
    OpsTree tree;
    const auto [code, out] = tree.run();
    ASSERT_EQ(code, 0) << out;
    // The whole file is compared, so order counts too: rows follow the operation list, internal
    // ones included, and an operation without a body shows "-" for its place.
    EXPECT_EQ(tree.index(),
              "update_enemies\tenemies\tsrc/runtime/enemies/update.cpp:3\n"
              "spawn_enemy\tenemies\tsrc/runtime/enemies/spawning.cpp:1\n"
              "update_world\tgameplay\t-\n"
              "enemy_cell\tenemies\tsrc/runtime/enemies/update.cpp:7\n");
}

TEST(OpsIndex, RefusesAnOperationOutOfItsLayer) {
    struct Case {
        const char* what;
        // Keyed by path, so a case can give one action for each file.
        std::map<std::string, std::string> files;  // "" removes the file
        const char* message;
    };
    const Case cases[] = {
        {"body moved to another layer's folder",
         {{"src/runtime/enemies/spawning.cpp", ""},
          {"src/runtime/gameplay/spawning.cpp",
           "plume::Dictionary RuntimeEnemies::spawn_enemy(const std::string& k) {}\n"}},
         "src/runtime/gameplay/spawning.cpp:1: spawn_enemy belongs to the enemies layer but its body is outside "
         "src/runtime/enemies/"},
        {"a second body",
         {{"src/runtime/enemies/again.cpp", "void RuntimeEnemies::update_enemies(double delta) {}\n"}},
         "update_enemies has 2 bodies"},
        {"declared without a body",
         {{"src/runtime/enemies/spawning.cpp", ""}},
         "spawn_enemy is declared but has no body"},
        {"declared in another layer's header",
         {{"src/runtime/gameplay/runtime_gameplay.hpp",
           "class RuntimeGameplay {\n  MARROWBY_OP_update_enemies;\n};\n"}},
         "src/runtime/gameplay/runtime_gameplay.hpp:2: update_enemies belongs to the enemies layer but is declared "
         "outside src/runtime/enemies/"},
        {"internal operation on another layer's class",
         {{"src/runtime/enemies/update.cpp",
           "void RuntimeEnemies::update_enemies(double delta) {}\n"
           "plume::Array RuntimeGameplay::enemy_cell(plume::Vector2 p) {}\n"}},
         "enemy_cell is defined on RuntimeGameplay, not on its layer's class RuntimeEnemies"},
        {"declared again by hand in its own layer",
         {{"src/runtime/enemies/runtime_enemies.hpp", "class RuntimeEnemies {\n  MARROWBY_OP_update_enemies;\n};\n"}},
         "src/runtime/enemies/runtime_enemies.hpp:2: update_enemies is declared by hand"},
        {"a body of an operation not built yet",
         {{"src/runtime/gameplay/update.cpp", "void RuntimeGameplay::update_world(double delta) {}\n"}},
         "src/runtime/gameplay/update.cpp:1: update_world has a body but the ops file marks it not_built"},
        {"an unknown mark in the ops file",
         {{"ops", "update_enemies | enemies | delta: float | void | not_done\n"}},
         "runtime_contract.ops:1: unknown mark: not_done"},
        {"a macro of no declared operation",
         {{"src/runtime/enemies/extra.hpp", "  MARROWBY_OP_no_such_thing;\n"}},
         "MARROWBY_OP_no_such_thing is not a declared operation"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new tree for each case keeps one case's edits out of the next.
        OpsTree tree;
        for (const auto& [rel, text] : c.files) {
            if (text.empty()) tree.remove(rel);
            else tree.write(rel, text);
        }
        const auto [code, out] = tree.run();
        // Any non-zero status will do; the message is what tells one refusal from another.
        EXPECT_NE(code, 0);
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
}
