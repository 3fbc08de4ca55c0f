/*
 * Shows a progress line on a terminal once a run has lasted longer than a delay, and takes it away
 * before other output appears. Working threads only store the step and its counts in atomics; a
 * ticker thread reads them and draws. Drawing and erasing hold g.m, except in the signal path,
 * which uses the prepared erase bytes without a lock. Text written to the display's stream passes
 * through cookie_write, which erases the line first; console output has to be reported through
 * progress_console_wrote, so that erasing can return to its column.
 */
#include "platform/progress.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace planefe {
namespace {

struct State {
    std::mutex m;
    std::condition_variable cv;
    std::atomic<bool> enabled{false};
    std::FILE* err = nullptr;
    bool shares = false;  // the console is on the same terminal
    bool stop = false;
    bool shown = false;
    int column = 0;  // the console's cursor column
    // The pointer is kept, not the text, so a step's name must stay valid while it may be drawn.
    std::atomic<const char*> name{nullptr};
    std::atomic<long long> total{0};
    std::atomic<long long> done{0};
    std::atomic<long long> started_ns{0};  // when the first step began, 0 before
    std::thread ticker;
    std::chrono::milliseconds delay{1000}, period{200};
    // What erases the line, kept ready for the signal handler.
    char erase[48] = {};
    // Above 0 only while a line is shown; the signal handler takes it as the sign that there is
    // something to erase.
    std::atomic<int> erase_len{0};
};

State g;

long long now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void write_all(int fd, const char* s, std::size_t n) {
    while (n > 0) {
        ssize_t k = ::write(fd, s, n);
        if (k <= 0) return;
        s += k;
        n -= static_cast<std::size_t>(k);
    }
}

// With g.m held.
void hide_locked() {
    if (!g.shown) return;
    // The erase bytes go straight to the descriptor, so text still in the stdio buffer must leave
    // first to keep its order.
    std::fflush(g.err);
    write_all(::fileno(g.err), g.erase, static_cast<std::size_t>(g.erase_len.load()));
    g.erase_len.store(0);
    g.shown = false;
}

// With g.m held.
void draw_locked() {
    const char* name = g.name.load(std::memory_order_acquire);
    if (!name) {
        hide_locked();
        return;
    }
    // A first line on a shared terminal starts below the console's text; otherwise the current
    // line is overwritten.
    std::string line = g.shown || !g.shares ? "\r" : "\n";
    line += "planefe: ";
    line += name;
    long long total = g.total.load(std::memory_order_relaxed);
    if (total > 0) {
        long long done = g.done.load(std::memory_order_relaxed);
        if (done > total) done = total;
        line += ' ';
        // Rounded down: 2 of 3 gives 200 / 3 = 66%.
        line += std::to_string(done * 100 / total);
        line += '%';
    }
    line += "\033[K";
    std::fflush(g.err);
    write_all(::fileno(g.err), line.data(), line.size());
    g.shown = true;
    // Erasing goes back up to the console's line and column when they share the terminal.
    std::string erase = "\r\033[K";
    if (g.shares) {
        erase += "\033[A\033[";
        // Terminal columns count from 1: with the console's cursor after 12 characters, the
        // sequence moves up a line and to column 13.
        erase += std::to_string(g.column + 1);
        erase += 'G';
    }
    std::memcpy(g.erase, erase.data(), erase.size());
    // Set after the bytes are in place, and at most 20 of them, well within the 48 of g.erase.
    g.erase_len.store(static_cast<int>(erase.size()));
}

void tick() {
    std::unique_lock<std::mutex> lock(g.m);
    while (!g.stop) {
        long long start = g.started_ns.load();
        bool due = start != 0 && now_ns() - start >= std::chrono::nanoseconds(g.delay).count();
        if (due) draw_locked();
        // The wait gives up g.m, so other threads can hide the line between ticks. With a delay of
        // 50 ms and a period of 200 ms the first waits last 50 ms, so that a short delay is not
        // overslept.
        g.cv.wait_for(lock, due ? g.period : std::min(g.period, g.delay), [] { return g.stop; });
    }
    hide_locked();
}

bool same_terminal(std::FILE* a, std::FILE* b) {
    if (!a || !b || isatty(::fileno(a)) != 1 || isatty(::fileno(b)) != 1) return false;
    struct stat sa {}, sb {};
    if (fstat(::fileno(a), &sa) != 0 || fstat(::fileno(b), &sb) != 0) return false;
    return sa.st_rdev == sb.st_rdev;
}

ssize_t cookie_write(void* c, const char* buf, size_t n) {
    progress_hide();
    std::FILE* f = static_cast<std::FILE*>(c);
    std::size_t k = std::fwrite(buf, 1, n, f);
    std::fflush(f);
    return k == 0 && n > 0 ? -1 : static_cast<ssize_t>(k);
}

}  // namespace

void progress_step(const char* name, long long total) {
    if (!g.enabled.load(std::memory_order_relaxed)) return;
    g.total.store(total, std::memory_order_relaxed);
    g.done.store(0, std::memory_order_relaxed);
    // Stored last, with release: a draw that sees the new name also sees its total and the reset
    // count.
    g.name.store(name, std::memory_order_release);
    long long zero = 0;
    // Only the first step sets the start, so the delay runs from there and not anew for each step.
    g.started_ns.compare_exchange_strong(zero, now_ns());
}

void progress_advance(long long n) {
    if (g.enabled.load(std::memory_order_relaxed)) g.done.fetch_add(n, std::memory_order_relaxed);
}

void progress_idle() {
    if (!g.enabled.load(std::memory_order_relaxed)) return;
    // The name goes before the line is hidden, or the ticker could draw it again.
    g.name.store(nullptr, std::memory_order_release);
    progress_hide();
}

void progress_hide() {
    if (!g.enabled.load(std::memory_order_relaxed)) return;
    std::lock_guard<std::mutex> lock(g.m);
    hide_locked();
}

void progress_console_wrote(std::string_view text) {
    if (!g.enabled.load(std::memory_order_relaxed)) return;
    std::lock_guard<std::mutex> lock(g.m);
    std::size_t nl = text.rfind('\n');
    // After "ab\ncd" the column is 5 - 2 - 1 = 2; text without a line feed adds its length.
    g.column = nl == std::string_view::npos ? g.column + static_cast<int>(text.size())
                                            : static_cast<int>(text.size() - nl - 1);
}

void progress_hide_from_signal() {
    // Takes no lock: the interrupted thread may be holding g.m.
    int n = g.erase_len.load();
    if (n > 0 && g.err) write_all(::fileno(g.err), g.erase, static_cast<std::size_t>(n));
}

ProgressDisplay::ProgressDisplay(std::FILE* err, std::FILE* console)
    : ProgressDisplay(err, err && isatty(::fileno(err)) == 1, same_terminal(err, console),
                      std::chrono::milliseconds(1000), std::chrono::milliseconds(200)) {}

ProgressDisplay::ProgressDisplay(std::FILE* err, bool enabled, bool console_shares_terminal,
                                 std::chrono::milliseconds delay, std::chrono::milliseconds period)
    : stream_(err), enabled_(enabled && err && !g.enabled.load()) {
    if (!enabled_) return;
    g.err = err;
    g.shares = console_shares_terminal;
    g.stop = false;
    g.shown = false;
    g.column = 0;
    g.name.store(nullptr);
    g.started_ns.store(0);
    g.delay = delay;
    g.period = period;
    cookie_io_functions_t io{nullptr, cookie_write, nullptr, nullptr};
    if (std::FILE* f = fopencookie(err, "w", io)) {
        // Unbuffered, so that each write reaches cookie_write at once and in order with the
        // progress line.
        setvbuf(f, nullptr, _IONBF, 0);
        stream_ = f;
    }
    g.enabled.store(true);
    try {
        g.ticker = std::thread(tick);
    } catch (const std::system_error&) {
        // No thread to be had: the run goes on without its progress line.
        g.enabled.store(false);
        if (stream_ != g.err) std::fclose(stream_);
        stream_ = g.err;
        g.err = nullptr;
        enabled_ = false;
    }
}

ProgressDisplay::~ProgressDisplay() {
    if (!enabled_) return;
    {
        std::lock_guard<std::mutex> lock(g.m);
        // Set under the lock, so that the ticker cannot miss it between its test and its wait.
        g.stop = true;
    }
    g.cv.notify_all();
    g.ticker.join();
    // Only after the join, since tick() erases the line as it ends; from here progress calls
    // return at once.
    g.enabled.store(false);
    if (stream_ != g.err) std::fclose(stream_);
    g.err = nullptr;
}

}  // namespace planefe
