#pragma once
// The boot loader: the root of the program's object tree in both roles. It rewrites the boot log,
// shows the startup diagnostic overlay, creates the runtime in a deferred call from a runtime
// source, mirrors every boot stage the runtime reports, and drops the overlay at the ready report.
// It never touches game state; it stops the runtime only when the runtime asks to be started
// afresh ("runtime_reload_requested"), and then makes a new one from the same source and boots it
// as at start. A runtime it refuses (missing, broken, of another interface version, or without the
// ready report) ends the program with that refusal's exit code.
//
// Lives in the executable (and the test support), never in the bundle it loads.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "boot/bundle_interface.hpp"
#include "plume/node.hpp"
#include "plume/versioned_library.hpp"

namespace marrowby {

// Why a runtime source gave no program to instantiate.
enum class RuntimeLoad {
    Loaded,
    Missing,       // no file at the path
    NotLoadable,   // the file is not a library this process can open
    NoEntry,       // no entry function, or it gave no usable record
    OtherVersion,  // the entry record speaks another interface version
};

// Where the runtime comes from. Loading and instantiating fail apart, each with its own diagnostic.
class RuntimeSource {
public:
    virtual ~RuntimeSource() = default;
    // Shown while loading: the runtime file's path.
    virtual std::string path() const = 0;
    virtual RuntimeLoad load() = 0;
    // The version the loaded program declared; 0 when it declared none.
    virtual uint32_t interface_version() const = 0;
    // What the system said when the library would not open.
    virtual std::string load_error() const { return {}; }
    // A new instance; null when the program gave no tree object.
    virtual plume::NodeRef instantiate() = 0;
};

// A shared library exporting the bundle entry (boot/bundle_interface.hpp), opened by absolute path.
// The library stays loaded until the process ends: the runtime's code must outlive every node it
// made.
class SharedLibraryRuntimeSource final : public RuntimeSource {
public:
    explicit SharedLibraryRuntimeSource(std::string absolute_path);
    std::string path() const override { return library_.path(); }
    RuntimeLoad load() override;
    uint32_t interface_version() const override { return library_.version(); }
    std::string load_error() const override { return library_.error(); }
    plume::NodeRef instantiate() override;

private:
    plume::VersionedLibrary library_;
    plume::Node* (*create_)() = nullptr;
};

// A runtime class compiled into the program (the test harness); it always speaks this build's
// interface version.
class FactoryRuntimeSource final : public RuntimeSource {
public:
    using Factory = std::function<plume::NodeRef()>;
    FactoryRuntimeSource(std::string shown_path, Factory factory)
        : path_(std::move(shown_path)), factory_(std::move(factory)) {}
    std::string path() const override { return path_; }
    RuntimeLoad load() override { return factory_ ? RuntimeLoad::Loaded : RuntimeLoad::NoEntry; }
    uint32_t interface_version() const override { return BUNDLE_INTERFACE_VERSION; }
    plume::NodeRef instantiate() override { return factory_ ? factory_() : nullptr; }

private:
    std::string path_;
    Factory factory_;
};

class BootOverlay;

class BootLoader : public plume::Node {
public:
    // The runtime file in the resources folder.
    static constexpr const char* RUNTIME_PATH = "generated/libruntime_bundle.so";
    static constexpr double BOOT_TIMEOUT_SECONDS = 12.0;
    // In the user data folder.
    static constexpr const char* BOOT_LOG_PATH = "MarrowbyBoot.log";
    static constexpr uintmax_t HEADLESS_BOOT_LOG_LIMIT_BYTES = 4 * 1024 * 1024;
    static constexpr int OVERLAY_LAYER = 10000;
    static constexpr const char* OVERLAY_NAME = "MarrowbyStartupDiagnostic";
    static constexpr const char* TIMED_OUT_STATUS = "MARROWBY STARTUP TIMED OUT";
    // Exit codes of a refused runtime (the dedicated server without its world ends with 12).
    static constexpr int EXIT_RUNTIME_MISSING = 20;
    static constexpr int EXIT_RUNTIME_NOT_LOADABLE = 21;
    static constexpr int EXIT_RUNTIME_NO_ENTRY = 22;
    static constexpr int EXIT_RUNTIME_OTHER_VERSION = 23;
    static constexpr int EXIT_RUNTIME_NO_INSTANCE = 24;
    static constexpr int EXIT_RUNTIME_NO_READY_SIGNAL = 25;

    // Null source: the bundle in the resources folder.
    explicit BootLoader(std::unique_ptr<RuntimeSource> source = nullptr);
    ~BootLoader() override;
    std::string class_name() const override { return "BootLoader"; }

    // Stores both lines, logs them ("status" or "status | detail") and shows them on the overlay.
    void _set_boot_status(const std::string& status, const std::string& detail = "");
    // One line of the log ("<local time> | message"), flushed, and "MARROWBY_BOOT | message" on stdout.
    void _log_boot(const std::string& message);
    void _on_runtime_boot_status(const std::string& stage, const std::string& detail = "");
    void _on_runtime_boot_ready();
    // Queues a restart of the runtime for the next idle step (once, however often it is asked).
    void _on_runtime_reload_requested();
    // How many times the runtime was started afresh.
    int runtime_restarts() const { return _runtime_restarts; }

    const plume::NodeRef& runtime() const { return _runtime; }
    bool runtime_ready() const { return _runtime_ready; }
    double boot_elapsed() const { return _boot_elapsed; }
    const std::string& boot_status() const { return _boot_status; }
    const std::string& boot_detail() const { return _boot_detail; }
    // Null once the ready report removed it.
    std::shared_ptr<BootOverlay> overlay() const { return overlay_; }

protected:
    void ready() override;
    void process(double delta) override;
    void exit_tree() override;

private:
    void start_runtime();
    // Drops the running runtime (its end waits for whatever it still writes) and starts a new one.
    void restart_runtime();
    // Shows and logs the failure, prints its one error line and ends the program with `exit_code`.
    void refuse_runtime(const std::string& status, const std::string& detail, const std::string& error_line,
                        int exit_code);
    void close_log();

    std::unique_ptr<RuntimeSource> source_;
    plume::NodeRef _runtime;
    bool _runtime_ready = false;
    bool _restart_queued = false;
    int _runtime_restarts = 0;
    double _boot_elapsed = 0.0;
    std::string _boot_status = "STARTING MARROWBY...";
    std::string _boot_detail;
    std::FILE* _boot_log = nullptr;
    static std::FILE* open_boot_log(const std::string& path);
    std::shared_ptr<BootOverlay> overlay_;
};

// The full-screen diagnostic layer: dark background, title, status, wrapped detail and hint in a
// centred column. It draws only; pointer input passes through to whatever lies below.
class BootOverlay : public plume::LayerNode {
public:
    static constexpr const char* TITLE = "CORVANE: MARROWBY";
    static constexpr const char* HINT = "If startup stops here, send this screen or MarrowbyBoot.log.";
    static constexpr int TITLE_SIZE = 38;
    static constexpr int STATUS_SIZE = 24;
    static constexpr int DETAIL_SIZE = 17;
    static constexpr int HINT_SIZE = 14;
    static constexpr float COLUMN_WIDTH = 760.0f;
    static constexpr float COLUMN_HEIGHT = 250.0f;
    static constexpr float LINE_GAP = 18.0f;
    static constexpr float DETAIL_WIDTH = 720.0f;
    static constexpr float DETAIL_HEIGHT = 80.0f;

    BootOverlay();
    std::string class_name() const override { return "BootOverlay"; }

    void set_lines(const std::string& status, const std::string& detail);
    const std::string& status_text() const { return status_; }
    const std::string& detail_text() const { return detail_; }
    // The detail broken at word boundaries to fit the detail width.
    std::vector<std::string> detail_lines() const;

protected:
    void draw(plume::Canvas& canvas) override;

private:
    std::string status_;
    std::string detail_;
};

}  // namespace marrowby
