// planefe-mesh: a Gmsh mesh to a planefe input file, and its support groups
// in a file beside it.
#include <cstdio>
#include <string>
#include <vector>

#include "command_line.hpp"
#include "mesh_model.hpp"
#include "msh.hpp"
#include "output_files.hpp"
#include "platform/progress.hpp"
#include "support_groups.hpp"
#include "tool_error.hpp"

int main(int argc, char** argv) {
    using namespace planefe::tools;
    return run_tool("planefe-mesh", argc, argv, [](const std::vector<std::string>& args, std::FILE*) {
        MeshOptions opt = parse_mesh_options(args);
        if (opt.help || opt.version) {
            std::fputs(opt.help ? MESH_HELP : tool_version("planefe-mesh").c_str(), stdout);
            return 0;
        }
        std::vector<SupportGroup> groups;
        planefe::progress_step("reading the mesh");
        Msh msh = read_msh(opt.mesh);
        planefe::progress_step("numbering and loading");
        std::string model = mesh_to_model(msh, opt, &groups);
        planefe::progress_step("writing the model");
        if (opt.out.empty()) planefe::progress_idle();  // the model goes to the terminal, maybe
        if (opt.out.empty() && opt.groups.empty()) {
            if (std::fwrite(model.data(), 1, model.size(), stdout) != model.size() || std::fflush(stdout) != 0)
                throw ToolError("the standard output cannot be written");
            return 0;
        }
        std::string side = support_groups_text(groups, opt.out.empty() ? "the standard output" : opt.out);
        if (opt.out.empty()) {
            if (std::fwrite(model.data(), 1, model.size(), stdout) != model.size() || std::fflush(stdout) != 0)
                throw ToolError("the standard output cannot be written");
            write_file(opt.groups, side);
            return 0;
        }
        // The model and its groups together, or neither.
        write_files({opt.out, opt.groups}, {[&](std::FILE* f) { return std::fwrite(model.data(), 1, model.size(), f) == model.size(); },
                                            [&](std::FILE* f) { return std::fwrite(side.data(), 1, side.size(), f) == side.size(); }});
        say_written("planefe-mesh", {opt.out, opt.groups});
        return 0;
    });
}
