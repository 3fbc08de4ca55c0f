// planefe-mesh: a Gmsh mesh to a planefe input file.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "mesh_model.hpp"
#include "msh.hpp"
#include "output_files.hpp"
#include "platform/cleanup.hpp"
#include "tool_error.hpp"

namespace {

// The model on the standard output; a failure (a full disk, a file-size
// limit, a closed pipe) raises ToolError with the reason.
void write_stdout(const std::string& model) {
    bool ok = std::fwrite(model.data(), 1, model.size(), stdout) == model.size();
    ok = std::fflush(stdout) == 0 && ok;
    if (!ok) throw planefe::tools::ToolError(std::string("the standard output cannot be written: ") + std::strerror(errno));
}

}  // namespace

int main(int argc, char** argv) {
    using namespace planefe::tools;
    // A full disk or a file-size limit must surface as a write error, not a signal.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    planefe::install_signal_cleanup();
    try {
        MeshOptions opt = parse_mesh_options(std::vector<std::string>(argv + 1, argv + argc));
        if (opt.help) {
            std::fputs(MESH_HELP, stdout);
            return 0;
        }
        if (!opt.out.empty()) check_outputs({opt.out});
        std::string model = mesh_to_model(read_msh(opt.mesh), opt);
        if (opt.out.empty())
            write_stdout(model);
        else
            write_file(opt.out, model);
        return 0;
    } catch (const ToolError& e) {
        std::fprintf(stderr, "planefe-mesh: error: %s\n", e.what());
        return 1;
    } catch (const std::bad_alloc&) {
        std::fputs("planefe-mesh: error: not enough memory\n", stderr);
        return 1;
    }
}
