#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>

#include "run_tool.hpp"

namespace fs = std::filesystem;

namespace {

// The generator run on a small operation list of two layers, into a folder of its own.
class Generated {
public:
    explicit Generated(const std::string& ops) {
        root_ = fs::temp_directory_path() / ("contract_gen_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
        std::ofstream(root_ / "ops") << ops;
        const std::string cmd = std::string(MARROWBY_CONTRACT_GEN_TOOL) + " '" + (root_ / "ops").string() + "' '" +
                                (root_ / "generated").string() + "' 2>&1";
        std::tie(code, output) = tool_test::run(cmd);
    }
    ~Generated() { fs::remove_all(root_); }

    std::string file(const std::string& rel) const {
        std::ifstream in(root_ / "generated" / rel);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool exists(const std::string& rel) const { return fs::exists(root_ / "generated" / rel); }

    int code = -1;
    std::string output;

private:
    fs::path root_;
};

const char* const kOps =
    "# name | layer | parameters | result\n"
    "\n"
    "# Spawning: one threat of a kind,\n"
    "# or a few.\n"
    "spawn_enemy | enemies | kind: String, count: int = 1, at := Vector2(3, 4) | Dictionary\n"
    "update_enemies | enemies | delta: float | void\n"
    "\n"
    "# The radio the online play brings.\n"
    "enemy_radio | enemies | channel: String, volume: float = 0.5 | void | not_built\n"
    "make_patrol | enemies | room_id: String, start: Vector2, finish: Vector2, label: String, "
    "action: String, icon: String, reward: int, source: String = \"scheduled\" | Dictionary\n"
    "update_world | gameplay | delta: float | void\n"
    "## internal\n"
    "enemy_cell | enemies | pos: Vector2 | Array\n"
    "# Asked by the layer below.\n"
    "enemy_ready | enemies |  | bool | called_below\n"
    "set_notice | state | title: String | void\n";

}  // namespace

TEST(ContractGen, LayerHeaderShowsEveryOperationWithItsCommentAndSignature) {
    const Generated gen(kOps);
    ASSERT_EQ(gen.code, 0) << gen.output;
    const std::string enemies = gen.file("runtime/enemies/runtime_enemies_ops.hpp");

    // Comments come from the lines right above, signatures carry names, types, defaults and result;
    // an operation not built yet is shown but not declared; a long one wraps under its first parameter.
    const char* const body =
        "public:\n"
        "    // Spawning: one threat of a kind,\n"
        "    // or a few.\n"
        "    plume::Dictionary spawn_enemy(const std::string& kind, int64_t count = 1,\n"
        "                                  plume::Vector2 at = plume::Vector2(3, 4)) override;\n"
        "    void update_enemies(double delta) override;\n"
        "\n"
        "    // The radio the online play brings.\n"
        "    // not built yet: void enemy_radio(const std::string& channel, double volume = 0.5);\n"
        "    plume::Dictionary make_patrol(const std::string& room_id, plume::Vector2 start, plume::Vector2 finish,\n"
        "                                  const std::string& label, const std::string& action, const std::string& "
        "icon,\n"
        "                                  int64_t reward, const std::string& source = \"scheduled\") override;\n"
        "\n"
        "    // Internal operations a lower layer calls.\n"
        "    // Asked by the layer below.\n"
        "    bool enemy_ready() override;\n";
    EXPECT_NE(enemies.find(body), std::string::npos) << enemies;
    // A plain internal operation is its layer's own member, declared by hand.
    EXPECT_EQ(enemies.find("enemy_cell"), std::string::npos);

    EXPECT_NE(
        gen.file("runtime/gameplay/runtime_gameplay_ops.hpp").find("    void update_world(double delta) override;\n"),
        std::string::npos);
    // A layer of internal operations only gets no header.
    EXPECT_FALSE(gen.exists("runtime/state/runtime_state_ops.hpp"));

    // The contract still declares every one, the unbuilt one too, and a test's fake still has its macro.
    const std::string contract = gen.file("runtime/contract/runtime_contract.hpp");
    EXPECT_NE(contract.find("    virtual void enemy_radio(const std::string& channel, double volume = 0.5);\n"),
              std::string::npos);
    EXPECT_NE(contract.find("#define MARROWBY_OP_update_enemies void update_enemies(double delta) override\n"),
              std::string::npos);
}

TEST(ContractGen, RefusesAMalformedLine) {
    const Generated gen("spawn_enemy | enemies | kind | Dictionary\n");
    EXPECT_NE(gen.code, 0);
    EXPECT_NE(gen.output.find("runtime_contract.ops:1: parameter without a type: kind"), std::string::npos)
        << gen.output;
}
