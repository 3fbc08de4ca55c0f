// planefe-mesh: a Gmsh mesh to a planefe input file.
#include <cstdio>
#include <string>
#include <vector>

#include "mesh_model.hpp"
#include "msh.hpp"
#include "output_files.hpp"
#include "tool_error.hpp"

int main(int argc, char** argv) {
    using namespace planefe::tools;
    try {
        MeshOptions opt = parse_mesh_options(std::vector<std::string>(argv + 1, argv + argc));
        if (opt.help) {
            std::fputs(MESH_HELP, stdout);
            return 0;
        }
        std::string model = mesh_to_model(read_msh(opt.mesh), opt);
        if (opt.out.empty())
            std::fwrite(model.data(), 1, model.size(), stdout);
        else
            write_file(opt.out, model);
        return 0;
    } catch (const ToolError& e) {
        std::fprintf(stderr, "planefe-mesh: error: %s\n", e.what());
        return 1;
    }
}
