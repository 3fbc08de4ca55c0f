#include "io/console.hpp"

#include <climits>

#include "io/fpe.hpp"

namespace planefe {

void Console::record(std::string_view rec, bool keep_open) {
    if (open) {
        std::fwrite(rec.data(), 1, rec.size(), out);
    } else {
        if (started) std::fputc('\n', out);
        if (!rec.empty()) std::fwrite(rec.data() + 1, 1, rec.size() - 1, out);
    }
    started = true;
    open = keep_open;
    std::fflush(out);
    console_written();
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
    if (started && !open) std::fputc('\n', out);
    std::fwrite(text.data(), 1, text.size(), out);
    started = true;
    open = false;
    std::fflush(out);
    console_written();
}

void Console::layer_prompt(std::string_view text) {
    layer_line(text);
    open = true;
}

bool Console::read_line(std::string& line) {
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

void Console::finish() {
    if (started) std::fputc('\n', out);
    std::fflush(out);
}

}  // namespace planefe
