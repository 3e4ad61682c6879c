#include "plume/log.hpp"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "plume/format.hpp"

namespace plume {

namespace {
std::mutex& sink_mutex() {
    static std::mutex m;
    return m;
}
LogSink& current_sink() {
    static LogSink s;
    return s;
}
void default_write(LogStream stream, std::string_view line) {
    FILE* f = stream == LogStream::Out ? stdout : stderr;
    std::fwrite(line.data(), 1, line.size(), f);
    std::fputc('\n', f);
    std::fflush(f);
}
// A sink is called under the lock: lines from several threads (a child process's reader beside
// the main thread) reach it one at a time, and a sink being replaced is not called any more once
// set_log_sink returns, so a capture can go while other threads still log.
void emit(LogStream stream, std::string_view line) {
    std::unique_lock<std::mutex> lock(sink_mutex());
    if (const LogSink& sink = current_sink()) {
        sink(stream, line);
        return;
    }
    lock.unlock();
    default_write(stream, line);
}
}  // namespace

void print(std::string_view line) { emit(LogStream::Out, line); }

std::string log_safe_text(std::string_view text, size_t max_chars) {
    std::string clean;
    clean.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // C1 controls (U+0080..U+009F) are the bytes C2 80..C2 9F.
        if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            clean += ' ';
            ++i;
        } else if (c < 0x20 || c == 0x7f) {
            clean += ' ';
        } else {
            clean += static_cast<char>(c);
        }
    }
    return utf8_cut(strip_edges(clean), max_chars);
}
void print_error(std::string_view line) { emit(LogStream::Err, line); }

LogSink set_log_sink(LogSink sink) {
    std::lock_guard<std::mutex> lock(sink_mutex());
    LogSink old = std::move(current_sink());
    current_sink() = std::move(sink);
    return old;
}

LogCapture::LogCapture(bool echo) : echo_(echo) {
    previous_ = set_log_sink([this](LogStream s, std::string_view line) {
        (s == LogStream::Out ? out_ : err_).emplace_back(line);
        if (echo_) default_write(s, line);
        // An enclosing capture still gets the line: nesting one capture in another loses nothing.
        if (previous_) previous_(s, line);
    });
}
LogCapture::~LogCapture() { set_log_sink(std::move(previous_)); }
std::vector<std::string> LogCapture::out() const {
    std::lock_guard<std::mutex> lock(sink_mutex());
    return out_;
}
std::vector<std::string> LogCapture::err() const {
    std::lock_guard<std::mutex> lock(sink_mutex());
    return err_;
}
size_t LogCapture::count_err(std::string_view line) const {
    std::lock_guard<std::mutex> lock(sink_mutex());
    return static_cast<size_t>(std::count(err_.begin(), err_.end(), line));
}
bool LogCapture::has_out(std::string_view line) const {
    std::lock_guard<std::mutex> lock(sink_mutex());
    return std::find(out_.begin(), out_.end(), line) != out_.end();
}
void LogCapture::clear() {
    std::lock_guard<std::mutex> lock(sink_mutex());
    out_.clear();
    err_.clear();
}

}  // namespace plume
