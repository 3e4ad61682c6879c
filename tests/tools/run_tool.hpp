#pragma once
// Runs a tool through the shell, as the build does, for the tool tests.
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <utility>

namespace tool_test {

// The exit status (-1 when the tool did not exit) and everything it printed to standard output;
// the caller adds "2>&1" to the command to have its errors too.
inline std::pair<int, std::string> run(const std::string& command) {
    FILE* p = popen(command.c_str(), "r");
    std::string out;
    char buf[512];
    while (p && fgets(buf, sizeof buf, p)) out += buf;
    const int status = p ? pclose(p) : -1;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

}  // namespace tool_test
