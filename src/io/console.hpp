// The console. Every record's first character is a line-control character:
// a blank there starts a new line and is not shown. A record left open by "$"
// is followed by a record shown whole, with no line break of its own.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "io/records.hpp"

namespace planefe {

struct Console {
    std::FILE* in = nullptr;
    std::FILE* out = nullptr;
    bool started = false;
    bool open = false;

    void record(std::string_view rec, bool keep_open = false);
    void list(const std::vector<Item>& items);
    void formatted(std::string_view layout, const std::vector<Item>& items);
    // The file layer's own lines carry no control character.
    void layer_line(std::string_view text);
    void layer_prompt(std::string_view text);
    // One typed line without its line end; false at the end of standard input.
    bool read_line(std::string& line);
    // Whether standard input has nothing more to read; false for a terminal,
    // where a line may always be typed. Waits for input that is not there yet.
    bool at_end();
    // The console's last line is ended when the program ends.
    void finish();

private:
    // Writes and flushes, with the progress line out of the way.
    void emit(std::string_view text);
};

}  // namespace planefe
