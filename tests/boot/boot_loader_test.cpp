// The boot loader: boot log, overlay, the refused runtimes, the time-out and the ready report.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "boot/boot_probe.hpp"
#include "game/build_environment.hpp"
#include "plume/files.hpp"
#include "support/harness.hpp"

namespace marrowby::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

// Options for a harness whose runtime is a new BootProbe from each call of the factory, so the
// loader meets a runtime whose neighbouring subsystems only record their calls.
HarnessOptions probe_options() {
    HarnessOptions o;
    o.make_runtime = [] { return std::make_shared<BootProbe>(); };
    return o;
}

// Adds the usual shared library prefix and suffix: "boot_fixture_no_entry" becomes
// "/libboot_fixture_no_entry.so" under the fixture folder.
std::string fixture_lib(const std::string& name) {
    return std::string(MARROWBY_BOOT_FIXTURE_LIBS) + "/lib" + name + ".so";
}

// The log is filled with two lines before the boot, so the last check on them tells a rewritten
// file from an appended one.
TEST(BootLog, IsRewrittenAtEachStartWithTheHeaderFirst) {
    Harness h(probe_options());
    ASSERT_TRUE(h.write_user_file(BootLoader::BOOT_LOG_PATH, "old start line\nanother\n"));
    ASSERT_TRUE(h.boot());

    const auto lines = h.boot_log_lines();
    // This must be an ASSERT: the slice below takes begin() + 7, which would run past the end of a
    // shorter vector.
    ASSERT_GE(lines.size(), 7u);
    EXPECT_THAT(
        std::vector<std::string>(lines.begin(), lines.begin() + 7),
        ElementsAre("CORVANE MARROWBY STARTUP DIAGNOSTIC", "Version: 0.18.2", std::string("Plume: ") + PLUME_VERSION,
                    "OS: Linux", "Environment: " + std::string(BuildEnvironment::ENVIRONMENT),
                    "STARTING MARROWBY... | Loading the packaged runtime.",
                    "LOADING MARROWBY RUNTIME... | " + h.resources_dir() + "/" + BootLoader::RUNTIME_PATH));
    EXPECT_THAT(lines, Not(Contains("old start line")));

    // Every line carries the local time; every message is mirrored on stdout without it.
    const std::regex stamped(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d \| .+$)");
    // regex_match has to cover the whole line, and the closing .+ needs at least one character, so
    // a bare time stamp with no message fails too.
    for (const auto& raw : h.boot_log_raw_lines()) EXPECT_TRUE(std::regex_match(raw, stamped)) << raw;
    for (const auto& message : lines) EXPECT_THAT(h.stdout_lines(), Contains("MARROWBY_BOOT | " + message));
}

// Unlike the test above, the server role must leave the existing text in place. Only start() is
// called, since the header alone is enough to show where the new lines land.
TEST(BootLog, AHeadlessStartAppendsSoServersSharingAFolderKeepTheirLines) {
    HarnessOptions o = probe_options();
    o.role = HarnessRole::Server;
    Harness h(o);
    ASSERT_TRUE(h.write_user_file(BootLoader::BOOT_LOG_PATH, "another server's line\n"));
    h.start();
    const std::optional<std::string> log = h.read_user_file(BootLoader::BOOT_LOG_PATH);
    ASSERT_TRUE(log);
    // rfind with position 0 can match only at the very start, so this is a starts-with test: the
    // other server's line must still come first, not merely survive somewhere in the file.
    EXPECT_EQ(log->rfind("another server's line\n", 0), 0u) << *log;
    // The leading separator and the closing newline tie the header to a complete, stamped line of
    // its own.
    EXPECT_NE(log->find(" | CORVANE MARROWBY STARTUP DIAGNOSTIC\n"), std::string::npos) << *log;
}

TEST(BootLog, VersionIsUnknownWithoutProjectSettings) {
    HarnessOptions o = probe_options();
    o.resources_dir = std::string(MARROWBY_FIXTURES_DIR) + "/platform/missing-resources";
    Harness h(o);
    // One frame is enough, because the version line belongs to the header; the test does not ask
    // for a completed boot.
    h.step();
    EXPECT_THAT(h.boot_log_lines(), Contains("Version: unknown"));
}

TEST(BootLog, EmptyDetailIsLoggedWithoutSeparator) {
    Harness h(probe_options());
    h.start();
    // The two ways into the log are both tried: the first call leaves the detail out, the second
    // passes an empty string, and neither may leave a trailing " | ". The third shows that the
    // separator does appear when there is a detail.
    h.boot_loader()._set_boot_status("JUST A STATUS");
    h.boot_loader()._on_runtime_boot_status("A STAGE", "");
    h.boot_loader()._set_boot_status("WITH DETAIL", "the detail");
    const auto lines = h.boot_log_lines();
    // Only the last three lines are compared, so the test does not depend on how many lines the
    // start wrote before them.
    EXPECT_THAT(std::vector<std::string>(lines.end() - 3, lines.end()),
                ElementsAre("JUST A STATUS", "A STAGE", "WITH DETAIL | the detail"));
    EXPECT_EQ(h.boot_loader().overlay()->detail_text(), "the detail");
}

// A folder cannot be opened as a file for writing, so the log fails at its first step. The boot
// must still reach the ready report, with stdout carrying the messages and stderr saying why the
// file is absent.
TEST(BootLog, UnopenableLogCostsOnlyTheFile) {
    Harness h(probe_options());
    ASSERT_TRUE(plume::make_dirs(h.user_path(BootLoader::BOOT_LOG_PATH)));  // a folder in its place
    ASSERT_TRUE(h.boot());
    EXPECT_THAT(h.stdout_lines(), Contains("MARROWBY_BOOT | FIRST GAME FRAME COMPLETED"));
    EXPECT_THAT(h.stderr_lines(), Contains(::testing::StartsWith("Marrowby boot log could not be opened")));
    EXPECT_TRUE(h.boot_loader().runtime_ready());
}

TEST(BootOverlay, ShowsAboveEverythingUntilTheReadyReport) {
    Harness h(probe_options());
    h.start();
    // The test keeps its own handle, because the loader's overlay() is null after the ready report
    // while the node is still asked whether it has left the tree.
    auto overlay = h.boot_loader().overlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->get_name(), "MarrowbyStartupDiagnostic");
    EXPECT_EQ(overlay->get_draw_layer(), 10000);
    EXPECT_EQ(overlay->status_text(), "STARTING MARROWBY...");

    // The first frame starts the runtime; its first draw is the ready report, so the overlay
    // leaves during that draw and is not in the frame.
    h.tree().step(h.frame_delta());
    // Stepping the tree alone runs the frame's processing without a draw. The runtime has
    // therefore reached its first-frame stage, but the ready report that hangs on the draw has not
    // come.
    EXPECT_EQ(overlay->status_text(), "FIRST FRAME");
    ASSERT_TRUE(overlay->is_inside_tree());
    EXPECT_FALSE(h.boot_loader().runtime_ready());

    // The harness step also draws, and that draw brings the ready report and with it the state
    // checked below.
    h.step();
    EXPECT_TRUE(h.boot_loader().runtime_ready());
    EXPECT_FALSE(overlay->is_inside_tree());
    EXPECT_EQ(h.boot_loader().overlay(), nullptr);
    EXPECT_FALSE(h.boot_loader().is_processing());
    EXPECT_FALSE(h.recording_canvas().has_text("CORVANE: MARROWBY"));
}

TEST(BootOverlay, DrawsTheColumnOnTheOverlayLayer) {
    Harness h(probe_options());
    h.start();
    // No frame is stepped after this, so the runtime does not start and put its own stages over
    // the text set here; the tree is drawn straight onto the test's own canvas.
    h.boot_loader()._set_boot_status("MARROWBY RUNTIME FAILED TO LOAD",
                                     "Plume could not parse/load generated/runtime_bundle. Review the Weldrix build "
                                     "log. A long enough detail wraps at word boundaries onto more than one line.");
    plume::RecordingCanvas canvas;
    canvas.begin_frame();
    h.tree().draw(canvas);
    canvas.end_frame();

    const auto* title = canvas.find_text("CORVANE: MARROWBY");
    const auto* status = canvas.find_text("MARROWBY RUNTIME FAILED TO LOAD");
    const auto* hint = canvas.find_text("If startup stops here, send this screen or MarrowbyBoot.log.");
    // The three pointers are dereferenced below, so a text that was not drawn has to end the test
    // here.
    ASSERT_TRUE(title && status && hint);
    EXPECT_EQ(title->font_size, 38);
    EXPECT_EQ(status->font_size, 24);
    EXPECT_EQ(hint->font_size, 14);
    EXPECT_EQ(title->layer, plume::CanvasLayer::OVERLAY);
    EXPECT_LT(title->text_origin.y, status->text_origin.y);
    EXPECT_LT(status->text_origin.y, hint->text_origin.y);

    const auto lines = h.boot_loader().overlay()->detail_lines();
    // With fewer than two lines nothing would have wrapped, and the width and joining checks below
    // would prove little.
    ASSERT_GE(lines.size(), 2u);
    std::string joined;
    for (const auto& line : lines) {
        const auto* call = canvas.find_text(line);
        ASSERT_NE(call, nullptr) << line;
        EXPECT_EQ(call->font_size, 17);
        // The width on screen is the measured width times the scale. Half a unit over the 720
        // limit leaves room for float rounding.
        EXPECT_LE(call->text_width * call->text_scale, 720.0f + 0.5f);
        EXPECT_GT(call->text_origin.y, status->text_origin.y);
        EXPECT_LT(call->text_origin.y, hint->text_origin.y);
        joined += (joined.empty() ? "" : " ") + line;
    }
    // Rejoining with single spaces gives back the detail only if the breaks fell on spaces and no
    // word was lost, repeated or cut: "a b" and "c" must come from "a b c".
    EXPECT_EQ(joined, h.boot_loader().boot_detail());
    // The dark background covers the whole canvas.
    const auto rects = canvas.find(plume::CanvasOp::RECT);
    ASSERT_FALSE(rects.empty());
    // It has to be the first rectangle drawn, since a later one of this size would cover what was
    // drawn before it.
    EXPECT_EQ(rects.front()->rect, plume::Rect2(0, 0, 1280, 720));
}

// One way for a runtime to be refused, with all that the refusal must leave behind. Status and
// detail are compared whole on the overlay's side and in the log; error_line is a prefix because
// the path or the system's reason follows it. The path is a function, so it is worked out when the
// runtime source is made.
struct FailureCase {
    const char* name;
    std::function<std::string()> path;
    std::string status;
    std::string detail;
    std::string error_line;  // the start of the one error line
    int exit_code;
    // GoogleTest finds this by argument lookup and prints the case's name instead of a dump of the
    // object's bytes.
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class RuntimeStartFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(RuntimeStartFailure, IsToldApartTheRuntimeNeverStartsAndTheProgramEnds) {
    const FailureCase& c = GetParam();
    HarnessOptions o;
    // Capturing by reference holds because the parameter outlives the harness made in this body.
    o.runtime_source = [&] { return std::make_unique<SharedLibraryRuntimeSource>(c.path()); };
    Harness h(o);
    h.step();

    EXPECT_EQ(h.boot_loader().boot_status(), c.status);
    EXPECT_EQ(h.boot_loader().boot_detail(), c.detail);
    EXPECT_EQ(h.boot_log_lines().back(), c.status + " | " + c.detail);
    EXPECT_EQ(h.boot_loader().overlay()->status_text(), c.status);
    // A refusal must leave no half-started runtime: none held by the loader, none in the tree, and
    // no trace in the log of a fixture that got as far as reporting a stage.
    EXPECT_EQ(h.boot_loader().runtime(), nullptr);
    EXPECT_EQ(h.boot_loader().get_node("Runtime"), nullptr);
    EXPECT_THAT(h.boot_log_lines(), Not(Contains("SHOULD NEVER START")));

    // Stops the test on an empty list, since front() is called on it next.
    ASSERT_EQ(h.stderr_lines().size(), 1u) << "one error line per refusal";
    EXPECT_THAT(h.stderr_lines().front(), ::testing::StartsWith(c.error_line));
    EXPECT_TRUE(h.quit_requested());
    EXPECT_EQ(h.exit_code(), c.exit_code);
}

// The other-version fixture declares six versions on from this build's.
const std::string OUR_VERSION = std::to_string(BUNDLE_INTERFACE_VERSION);
// Worked out from the constant, so a new interface version needs no edit to the table. If this
// build's version were 3, the text would be "9"; the fixture must keep the same distance or its
// case fails on both the detail and the error line.
const std::string OTHER_VERSION = std::to_string(BUNDLE_INTERFACE_VERSION + 6);
const char* const UNLOADABLE = "Plume could not parse/load generated/runtime_bundle. Review the Weldrix build log.";

// The rows go from the earliest obstacle to the latest: file, opening, entry, version, factory,
// signal. Each fixture must pass the checks ahead of the one it is meant to fail, or it would end
// with another row's exit code. The first two share status and detail and differ only in the error
// line and the code. The names become test name suffixes, so they must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    EveryRefusal, RuntimeStartFailure,
    ::testing::Values(
        FailureCase{"NoSuchFile", [] { return std::string(MARROWBY_FIXTURES_DIR) + "/missing/libruntime_bundle.so"; },
                    "MARROWBY RUNTIME FAILED TO LOAD", UNLOADABLE, "Marrowby runtime bundle is missing: /", 20},
        FailureCase{"NotAProgram",
                    [] { return std::string(MARROWBY_FIXTURES_DIR) + "/resources/project_settings.json"; },
                    "MARROWBY RUNTIME FAILED TO LOAD", UNLOADABLE, "Marrowby runtime bundle could not be opened: ", 21},
        FailureCase{"NoEntry", [] { return fixture_lib("boot_fixture_no_entry"); },
                    "MARROWBY RUNTIME CANNOT INSTANTIATE",
                    "The generated runtime parsed but cannot create an instance.",
                    "Marrowby runtime bundle has no usable entry marrowby_bundle_entry: /", 22},
        FailureCase{
            "OtherInterfaceVersion", [] { return fixture_lib("boot_fixture_other_version"); },
            "MARROWBY RUNTIME VERSION MISMATCH",
            "The generated runtime speaks interface version " + OTHER_VERSION + "; this program needs version " +
                OUR_VERSION + ".",
            "Marrowby runtime bundle refused: interface version " + OTHER_VERSION + ", expected " + OUR_VERSION + ": /",
            23},
        FailureCase{"FactoryGivesNothing", [] { return fixture_lib("boot_fixture_null_factory"); },
                    "MARROWBY RUNTIME FAILED TO START", "The generated runtime did not create a Node.",
                    "Marrowby runtime bundle created no runtime: /", 24},
        FailureCase{"NoReadySignal", [] { return fixture_lib("boot_fixture_no_ready_signal"); },
                    "MARROWBY RUNTIME CONTRACT ERROR",
                    "runtime_boot_ready signal is missing from the generated runtime.",
                    "Marrowby runtime has no runtime_boot_ready signal: /", 25}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(BootTimeout, ALaterStageReplacesItAndItReturnsNamingThatStage) {
    HarnessOptions o = probe_options();
    o.make_runtime = [] {
        auto probe = std::make_shared<BootProbe>();
        probe->schema_complete_override = [] { return false; };  // the boot stops inside LOCAL SAVE
        return probe;
    };
    Harness h(o);
    h.step();
    EXPECT_EQ(h.boot_loader().boot_status(), "LOCAL SAVE");

    // With a frame of 1/60 second, twelve seconds are 720 frames. One frame has already run, so
    // frames - 2 brings the total to 719, just short of the limit, and two more make 721. The
    // frame of slack on either side absorbs rounding in the division and the summed time.
    const int frames = int(std::ceil(BootLoader::BOOT_TIMEOUT_SECONDS / h.frame_delta()));
    h.step(frames - 2);
    EXPECT_EQ(h.boot_loader().boot_status(), "LOCAL SAVE");  // not yet twelve seconds of frames
    h.step(2);
    EXPECT_EQ(h.boot_loader().boot_status(), "MARROWBY STARTUP TIMED OUT");
    EXPECT_THAT(h.boot_loader().boot_detail(), ::testing::HasSubstr("Last completed stage: LOCAL SAVE."));

    // The stage is reported by hand, as the stopped runtime sends no more. It shows at once, and
    // the next frame brings the time-out back with the new stage's name, without another twelve
    // seconds of waiting.
    h.boot_loader()._on_runtime_boot_status("LATE STAGE", "came after the time-out");
    EXPECT_EQ(h.boot_loader().overlay()->status_text(), "LATE STAGE");
    h.step();
    EXPECT_EQ(h.boot_loader().overlay()->status_text(), "MARROWBY STARTUP TIMED OUT");
    EXPECT_THAT(h.boot_loader().boot_detail(), ::testing::HasSubstr("Last completed stage: LATE STAGE."));
    // A time-out logged again on each of these frames would push the late stage out of the last
    // three lines compared below.
    h.step(30);  // it stays put while nothing new comes

    const auto lines = h.boot_log_lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_THAT(std::vector<std::string>(lines.end() - 3, lines.end()),
                ElementsAre(::testing::StartsWith("MARROWBY STARTUP TIMED OUT | Last completed stage: LOCAL SAVE."),
                            "LATE STAGE | came after the time-out",
                            ::testing::StartsWith("MARROWBY STARTUP TIMED OUT | Last completed stage: LATE STAGE.")));

    // A ready report that comes late still ends the overlay.
    h.runtime().emit_signal("runtime_boot_ready");
    // No frame is stepped after the signal: the listener runs inside emit_signal, so the overlay
    // is already gone here.
    EXPECT_EQ(h.boot_loader().overlay(), nullptr);
    EXPECT_EQ(h.boot_log_lines().back(), "FIRST GAME FRAME COMPLETED");
}

TEST(BootReady, ASecondEmissionReachesNoListener) {
    Harness h(probe_options());
    ASSERT_TRUE(h.boot());
    // The listener has been dropped after the first report, which is why the second emission below
    // can change nothing in the log.
    EXPECT_EQ(h.runtime().connection_count("runtime_boot_ready"), 0);
    const auto before = h.boot_log_lines();
    h.runtime().emit_signal("runtime_boot_ready");
    h.step(3);
    EXPECT_EQ(h.boot_log_lines(), before);
    const auto& lines = h.boot_log_lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "FIRST GAME FRAME COMPLETED"), 1);
    // Stages after the ready report are still logged, with no overlay left to show them.
    h.runtime()._runtime_boot_stage("AFTER READY", "logged anyway");
    // Only the ready listener is gone; the one for boot stages stays connected and goes on writing
    // to the log.
    EXPECT_EQ(h.boot_log_lines().back(), "AFTER READY | logged anyway");
    EXPECT_FALSE(h.boot_loader().is_processing());
}

}  // namespace
}  // namespace marrowby::testing
