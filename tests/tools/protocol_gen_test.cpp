// The message generator on small declarations of its own: a record an included file declares
// counts in the fingerprint where the protocol uses it, exactly as if declared there, and a
// protocol that leaves an included record out, or a given family unbound, does not generate.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>

#include "run_tool.hpp"

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;

// Runs the generator once, in the constructor, over a small source tree written under the temp
// directory, and keeps its exit code and printed text. The generated files are not held in the
// object: file() and fingerprint() read them from disk at the moment they are called.
class Generated {
public:
    // Files by path under a source root; the generator runs on "game/p.msgs".
    explicit Generated(const Files& files) {
        root_ = fs::temp_directory_path() / ("protocol_gen_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        for (const auto& [rel, text] : files) {
            // An ofstream does not create directories, so the parents of a path such as kit/k.msgs
            // are made first.
            fs::create_directories((root_ / "src" / rel).parent_path());
            // The unnamed stream closes at the end of the statement, so the text is written out
            // before the tool starts.
            std::ofstream(root_ / "src" / rel) << text;
        }
        // Single quotes keep a temp path with spaces as one shell argument, and 2>&1 folds the
        // tool's errors into the captured text, where the refusal messages are looked for.
        const std::string cmd = std::string(MARROWBY_PROTOCOL_GEN_TOOL) + " '" + (root_ / "src").string() +
                                "' game/p.msgs '" + (root_ / "generated").string() + "' 2>&1";
        std::tie(code, output) = tool_test::run(cmd);
    }
    ~Generated() { fs::remove_all(root_); }
    // A copy's destructor would remove the directory the original still uses.
    Generated(const Generated&) = delete;
    Generated& operator=(const Generated&) = delete;

    // A file that was not generated reads as an empty string, so a search in it fails an
    // expectation instead of throwing.
    std::string file(const std::string& rel) const {
        std::ifstream in(root_ / "generated" / rel);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Takes the sixteen characters after the opening quote; 24 is the length of the searched text,
    // its quote included. Gives an empty string when the constant or the whole header is absent.
    std::string fingerprint() const {
        const std::string h = file("game/p_protocol.hpp");
        const size_t at = h.find("PROTOCOL_FINGERPRINT = \"");
        return at == std::string::npos ? "" : h.substr(at + 24, 16);
    }

    int code = -1;
    std::string output;

private:
    fs::path root_;
};

const char* KIT = R"(namespace corvane::protocol
family Input | kind | client_to_server | input | given
record Ping | client_to_server | diagnostics
  sequence | int 0..100 | optional
record Packet | client_to_server | input
  input | one_of Input | optional
family Event | type | server_to_client | reliable_event
message Notice | notice
  reason | text 12
)";

const char* INLINE = R"(protocol p-v1
encoding bytes-3
family Input | kind | client_to_server | input
message Move | move
  x | float -1..1
record Ping | client_to_server | diagnostics
  sequence | int 0..100 | optional
record Packet | client_to_server | input
  input | one_of Input | optional
family Server | type | server_to_client | reliable_event
message Hello | hello
message Notice | notice
  reason | text 12
)";

const char* USED = R"(include kit/k.msgs
protocol p-v1
encoding bytes-3
family Input | kind | client_to_server | input
message Move | move
  x | float -1..1
uses Ping
uses Packet
family Server | type | server_to_client | reliable_event
message Hello | hello
uses Notice
)";

TEST(ProtocolGen, AnIncludedRecordCountsInTheFingerprintWhereItIsUsed) {
    const Generated inline_one(Files{{"game/p.msgs", INLINE}});
    ASSERT_EQ(inline_one.code, 0) << inline_one.output;
    const Generated used(Files{{"game/p.msgs", USED}, {"kit/k.msgs", KIT}});
    ASSERT_EQ(used.code, 0) << used.output;
    EXPECT_EQ(used.fingerprint(), inline_one.fingerprint());
    // Two absent fingerprints would both be empty and compare equal, so the length is checked as
    // well.
    ASSERT_EQ(used.fingerprint().size(), 16u);

    // The kit's file is its own, in its namespace; the game names its records and instantiates the
    // record carrying the given family with its own.
    const std::string kit = used.file("kit/k_protocol.hpp");
    EXPECT_NE(kit.find("namespace corvane::protocol {"), std::string::npos);
    EXPECT_NE(kit.find("template <class Input>\nstruct PacketOf {"), std::string::npos);
    const std::string game = used.file("game/p_protocol.hpp");
    EXPECT_NE(game.find("#include \"kit/k_protocol.hpp\""), std::string::npos);
    EXPECT_NE(game.find("using Packet = corvane::protocol::PacketOf<Input>;"), std::string::npos);
    EXPECT_NE(game.find("using corvane::protocol::Notice;"), std::string::npos);
    EXPECT_NE(game.find("using Message = std::variant<Hello, Notice>;"), std::string::npos);
}

TEST(ProtocolGen, IncludedDeclarationsMustAllTravelSomewhere) {
    struct Case {
        const char* what;
        std::string game;
        const char* says;
    };
    const std::string used = USED;
    // Cuts the first occurrence out of a copy of USED. The text must be there word for word:
    // otherwise find gives npos and erase throws.
    const auto without = [&](const std::string& line) {
        std::string out = used;
        out.erase(out.find(line), line.size());
        return out;
    };
    // Each case is USED with one thing broken. The last swaps the eight characters "| kind |" for
    // "| type |", so the game's Input is keyed differently from the kit's.
    const Case cases[] = {
        {"an included record left out", without("uses Ping\n"), "Ping of an included file is not used"},
        {"a given family unbound",
         without("family Input | kind | client_to_server | input\nmessage Move | move\n  x | float -1..1\n"),
         "Input, given by an included file, has no family of this file to bind it"},
        {"a record used twice", used + "uses Ping\n", "Ping is used twice"},
        {"a message outside a family", without("uses Notice\n") + "record R\nuses Notice\n",
         "a used message stands in a family"},
        {"a binding of another key", std::string(USED).replace(used.find("| kind |"), 8, "| type |"),
         "Input differs from the given family it binds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Generated g(Files{{"game/p.msgs", c.game}, {"kit/k.msgs", KIT}});
        // Exactly 1, not merely nonzero, so a tool ended by a signal does not pass for one that
        // refused its input.
        EXPECT_EQ(g.code, 1);
        EXPECT_NE(g.output.find(c.says), std::string::npos) << g.output;
    }
}

}  // namespace
