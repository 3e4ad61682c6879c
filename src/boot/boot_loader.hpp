#pragma once
// The boot loader: the root of the program's object tree in both roles. It rewrites the boot log,
// shows the startup diagnostic overlay, creates the runtime in a deferred call from a runtime
// source, mirrors every boot stage the runtime reports, and drops the overlay at the ready report.
// It never touches game state and never stops the runtime.
//
// Lives in the executable (and the test support), never in the bundle it loads.
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plume/node.hpp"

namespace marrowby {

// Where the runtime comes from. The four steps fail apart, each with its own diagnostic.
class RuntimeSource {
public:
    virtual ~RuntimeSource() = default;
    // Shown while loading: the runtime file's path.
    virtual std::string path() const = 0;
    // False: nothing was loaded, or it is not a program.
    virtual bool load() = 0;
    // False: the loaded program has no way to create an instance.
    virtual bool can_instantiate() const = 0;
    // A new instance; null when the program gave no tree object.
    virtual plume::NodeRef instantiate() = 0;
};

// A shared library with the C factory `marrowby_create_runtime`, opened by absolute path. The
// library stays loaded until the process ends: the runtime's code must outlive every node it made.
class SharedLibraryRuntimeSource final : public RuntimeSource {
public:
    static constexpr const char* FACTORY_SYMBOL = "marrowby_create_runtime";

    explicit SharedLibraryRuntimeSource(std::string absolute_path);
    std::string path() const override { return path_; }
    bool load() override;
    bool can_instantiate() const override { return factory_ != nullptr; }
    plume::NodeRef instantiate() override;

private:
    using Factory = plume::Node* (*)();
    std::string path_;
    void* handle_ = nullptr;
    Factory factory_ = nullptr;
};

// A runtime class compiled into the program (the test harness).
class FactoryRuntimeSource final : public RuntimeSource {
public:
    using Factory = std::function<plume::NodeRef()>;
    FactoryRuntimeSource(std::string shown_path, Factory factory)
        : path_(std::move(shown_path)), factory_(std::move(factory)) {}
    std::string path() const override { return path_; }
    bool load() override { return true; }
    bool can_instantiate() const override { return bool(factory_); }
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
    static constexpr int OVERLAY_LAYER = 10000;
    static constexpr const char* OVERLAY_NAME = "MarrowbyStartupDiagnostic";
    static constexpr const char* TIMED_OUT_STATUS = "MARROWBY STARTUP TIMED OUT";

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
    void close_log();

    std::unique_ptr<RuntimeSource> source_;
    plume::NodeRef _runtime;
    bool _runtime_ready = false;
    double _boot_elapsed = 0.0;
    std::string _boot_status = "STARTING MARROWBY...";
    std::string _boot_detail;
    std::FILE* _boot_log = nullptr;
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
