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
        std::vector<std::string> outputs;
        for (const std::string& p : {opt.out, opt.groups})
            if (!p.empty()) outputs.push_back(p);
        check_outputs(outputs);
        std::vector<SupportGroup> groups;
        planefe::progress_step("reading the mesh");
        Msh msh = read_msh(opt.mesh);
        planefe::progress_step("numbering and loading");
        std::string model = mesh_to_model(msh, opt, &groups);
        planefe::progress_step("writing the model");
        if (opt.out.empty()) {
            planefe::progress_idle();  // the model goes to the terminal, maybe
            write_stdout(text_body(model));
            if (!opt.groups.empty()) write_file(opt.groups, support_groups_text(groups, "the standard output"));
            return 0;
        }
        // The model and its groups together, or neither.
        std::string side = support_groups_text(groups, opt.out);
        write_files({opt.out, opt.groups}, {text_body(model), text_body(side)});
        say_written("planefe-mesh", {opt.out, opt.groups});
        return 0;
    });
}
