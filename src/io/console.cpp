#include "io/console.hpp"

#include <unistd.h>

#include <climits>

#include "platform/fpe.hpp"
#include "platform/progress.hpp"

namespace planefe {

void Console::emit(std::string_view text) {
    progress_hide();
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
    progress_console_wrote(text);
    console_written();
}

void Console::record(std::string_view rec, bool keep_open) {
    std::string text;
    if (open) {
        text = rec;
    } else {
        if (started) text += '\n';
        if (!rec.empty()) text += rec.substr(1);
    }
    started = true;
    open = keep_open;
    emit(text);
}

void Console::list(const std::vector<Item>& items) {
    for (const std::string& line : list_record(items)) record(line);
}

void Console::formatted(std::string_view layout, const std::vector<Item>& items) {
    Formatted f = formatted_record(layout, items);
    record(f.text, f.keep_open);
}

void Console::layer_line(std::string_view text) {
    // A line left open by a prompt is continued, as by any other record.
    std::string line = started && !open ? "\n" : "";
    line += text;
    started = true;
    open = false;
    emit(line);
}

void Console::layer_prompt(std::string_view text) {
    layer_line(text);
    open = true;
}

bool Console::read_line(std::string& line) {
    progress_idle();
    line.clear();
    int c = 0;
    bool any = false;
    while ((c = std::fgetc(in)) != EOF) {
        any = true;
        if (c == '\n') break;
        // No file name is longer; the rest of an endless line is not kept.
        if (line.size() < PATH_MAX) line += static_cast<char>(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

bool Console::at_end() {
    int fd = ::fileno(in);
    if (fd >= 0 && ::isatty(fd)) return false;
    int c = std::fgetc(in);
    if (c == EOF) return true;
    std::ungetc(c, in);
    return false;
}

void Console::finish() {
    // No step is shown once the console's last line is ended.
    progress_idle();
    if (started)
        emit("\n");
    else
        std::fflush(out);
}

}  // namespace planefe
