#pragma once
// Window tests: a private virtual X display, and a forked child to hold the window.
//
//   VirtualDisplay display;
//   std::string why;
//   if (!display.start(why)) GTEST_SKIP() << why;
//   const int rc = run_in_child([] { /* open the window, draw, write files */ return 0; });
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

namespace marrowby::testing {

// True when an executable of that name is on PATH.
bool on_path(const char* name);

// An Xvfb of this test process on a display number no other server holds; DISPLAY names it while it
// runs. Numbers are picked by pid and retried, since parallel test processes start servers at once.
class VirtualDisplay {
public:
    VirtualDisplay() = default;
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    ~VirtualDisplay() { stop(); }

    // False with the reason when Xvfb is missing or no server came up.
    bool start(std::string& why, int width = 1280, int height = 720);
    void stop();

private:
    pid_t pid_ = -1;
    bool set_display_ = false;
};

// Exit code of a window child that could not open its window.
constexpr int CHILD_SKIP = 77;

// Runs `body` in a forked child that leaves with _exit(): SDL unloads the X11 and GL libraries when it
// quits, and their leftovers (leaks LeakSanitizer cannot attribute, exit handlers of unloaded code)
// must not fail this process at exit. Gives the child's exit code, -1 when it could not start, -2
// when it ran past `timeout` (it is killed) and -3 when it died of a signal.
int run_in_child(const std::function<int()>& body, std::chrono::seconds timeout = std::chrono::seconds(120));

}  // namespace marrowby::testing
