#pragma once
// Output lines: print() to stdout, print_error() one line to stderr. A sink lets tests capture both.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plume {

enum class LogStream { Out, Err };
using LogSink = std::function<void(LogStream, std::string_view)>;

void print(std::string_view line);
void print_error(std::string_view line);
// A text from outside (a service's error, a peer's reason) made fit for one log line: line breaks
// and other control characters become spaces, then it is trimmed and cut to `max_chars` code
// points. Never pass it a secret: it cleans texts, it does not hide them.
std::string log_safe_text(std::string_view text, size_t max_chars = 240);

// Replaces where lines go; returns the previous sink. An empty sink restores stdout/stderr.
LogSink set_log_sink(LogSink sink);

// Captures every line while alive (and still prints them when `echo`); a capture made inside
// another, or under any sink, passes each line on to it as well.
class LogCapture {
public:
    explicit LogCapture(bool echo = false);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    // Copies: another thread may log a line meanwhile.
    std::vector<std::string> out() const;
    std::vector<std::string> err() const;
    size_t count_err(std::string_view line) const;
    bool has_err(std::string_view line) const { return count_err(line) > 0; }
    bool has_out(std::string_view line) const;
    void clear();

private:
    std::vector<std::string> out_, err_;
    LogSink previous_;
    bool echo_;
};

}  // namespace plume
