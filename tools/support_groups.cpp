/*
 * Writes and reads the text file of support groups that lies beside a model. support_groups_text
 * gives one line per group and direction, and read_support_groups joins the lines of one name into
 * one group again. The two must agree on the opening words of the first line and on the quoted
 * name.
 */
#include "support_groups.hpp"

#include <charconv>
#include <fstream>
#include <sstream>

#include "tool_error.hpp"

namespace planefe::tools {

std::string groups_file_of(const std::string& model) {
    std::size_t slash = model.find_last_of('/');
    std::size_t dot = model.find_last_of('.');
    std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    // Only a dot past the first character of the base name starts an extension, so "a.b/hole" and
    // "dir/.hole" keep their whole names.
    bool extension = dot != std::string::npos && dot > base;
    return (extension ? model.substr(0, dot) : model) + ".groups";
}

std::string support_groups_text(const std::vector<SupportGroup>& groups, const std::string& model) {
    std::string s = "planefe-mesh support groups of " + model.substr(model.find_last_of('/') + 1) +
                    ": \"NAME\", the direction held, the nodes\n";
    for (const SupportGroup& g : groups)
        for (int d = 0; d < 2; ++d) {
            const std::vector<int>& nodes = d == 0 ? g.x : g.y;
            // A direction without nodes gets no line, so a group that holds nothing is not in the
            // file.
            if (nodes.empty()) continue;
            s += '"' + g.name + "\" " + (d == 0 ? "x" : "y");
            for (int n : nodes) s += ' ' + std::to_string(n);
            s += '\n';
        }
    return s;
}

std::vector<SupportGroup> read_support_groups(const std::string& model, int nodes) {
    std::string path = groups_file_of(model);
    std::ifstream in(path);
    if (!in) return {};
    std::vector<SupportGroup> groups;
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& why) {
        throw ToolError(path + ", line " + std::to_string(number) + ": " + why +
                        " (the support groups that planefe-mesh writes beside the model)");
    };
    while (std::getline(in, line)) {
        if (++number == 1) {
            // rfind with position 0 tests for a prefix only, so the model's name after it may
            // vary.
            if (line.rfind("planefe-mesh support groups", 0) != 0) fail("not a file of support groups");
            continue;
        }
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        std::size_t close = line.size() > 1 && line[0] == '"' ? line.find('"', 1) : std::string::npos;
        if (close == std::string::npos) fail("a group's name in double quotes expected");
        std::string name = line.substr(1, close - 1);
        std::istringstream rest(line.substr(close + 1));
        std::string dir;
        rest >> dir;
        if (dir != "x" && dir != "y") fail("the direction x or y expected after the name");
        SupportGroup* g = nullptr;
        for (SupportGroup& h : groups)
            if (h.name == name) g = &h;
        // The pointer is looked up anew for each line, as emplace_back may move the groups.
        if (!g) g = &groups.emplace_back(SupportGroup{name, {}, {}});
        std::vector<int>& list = dir == "x" ? g->x : g->y;
        for (std::string w; rest >> w;) {
            int n = 0;
            auto r = std::from_chars(w.data(), w.data() + w.size(), n);
            // The whole word must be a number in range: "12a" stops early, and an overflow sets
            // ec.
            if (r.ec != std::errc() || r.ptr != w.data() + w.size() || n < 1 || n > nodes)
                fail("'" + w + "' is not a node of the model (1 to " + std::to_string(nodes) + ")");
            list.push_back(n);
        }
    }
    return groups;
}

}  // namespace planefe::tools
