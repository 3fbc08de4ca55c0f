/*
 * Repeats meshing, solving and error estimation until the target or the step limit is reached.
 * Each pass leaves its files in a work folder, and the size file one pass writes is what the next
 * hands to the mesher. The model text, support groups and solution of the last pass outlive the
 * loop, and the results beside OUT are written from them. Early returns and exceptions also close
 * the silent stream and clear a temporary folder.
 */
#include "adapt.hpp"

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "analysis.hpp"
#include "command_line.hpp"
#include "gmsh_run.hpp"
#include "mesh_model.hpp"
#include "msh.hpp"
#include "output_files.hpp"
#include "size_field.hpp"
#include "summary.hpp"
#include "support_groups.hpp"
#include "tool_error.hpp"

namespace planefe::tools {
namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The folder of the steps' files: OUT_steps when they are kept, else a
// temporary folder beside OUT, removed at the end.
struct WorkFolder {
    std::string path;
    bool keep = false;
    explicit WorkFolder(const AdaptOptions& opt) : keep(opt.keep_steps) {
        std::error_code ec;
        if (keep) {
            path = opt.out + "_steps";
            std::filesystem::create_directories(path, ec);
            if (ec || !std::filesystem::is_directory(path))
                throw ToolError(path + ": the folder of the steps cannot be made: " + ec.message());
            return;
        }
        // mkdtemp overwrites the six X's in place with a unique suffix, so it needs this writable
        // copy, which then holds the real path.
        std::string name = opt.out + ".adapt-XXXXXX";
        if (!mkdtemp(name.data())) throw ToolError(opt.out + ": no working folder can be made beside it");
        path = name;
    }
    // Runs on exceptions and early returns as well; the error_code form reports a failed removal
    // without throwing out of the destructor.
    ~WorkFolder() {
        std::error_code ec;
        if (!keep) std::filesystem::remove_all(path, ec);
    }
    // A copy's destructor would remove a temporary folder while the original still uses it.
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
};

struct Quiet {
    std::FILE* f = std::fopen("/dev/null", "w");
    ~Quiet() {
        if (f) std::fclose(f);
    }
};

}  // namespace

int adapt(const AdaptOptions& opt) {
    WorkFolder work(opt);
    RemeshFiles files = prepare_remesh(opt, work.path);
    Quiet quiet;
    if (!quiet.f) throw ToolError("/dev/null cannot be opened");
    Analysis A;
    std::string model, sizes;
    std::vector<SupportGroup> groups;
    bool reached = false;
    int step = 1;
    for (;; ++step) {
        double t0 = now();
        std::string name = work.path + "/step-" + std::to_string(step);
        mesh_step(opt, files, work.path, step, sizes, name + ".msh");
        MeshOptions mesh = opt.mesh;
        mesh.mesh = name + ".msh";
        groups.clear();
        model = mesh_to_model(read_msh(mesh.mesh), mesh, &groups);
        write_file(name + ".dat", model);
        // The old solution shares ownership of the old problem, so both are dropped here;
        // otherwise the previous system would stay in memory through the new solve.
        A = Analysis{};
        if (std::optional<int> status = analyse(name + ".dat", A, opt.solver, stderr, {}, quiet.f)) return *status;
        reached = A.S.eta <= opt.target;
        // The last allowed step gets no size file, since no mesh would follow it.
        if (!reached && step < opt.max_steps) {
            sizes = name + ".pos";
            write_file(sizes,
                       size_view(A.P->M, size_field(A.P->M, A.S, opt.target, opt.refine_limit, opt.coarsen_limit)));
        }
        if (step == 1) std::printf("step     nodes  elements    error       time\n");
        std::printf("%4d %9d %9d %8.3f %% %8.2f s\n", step, A.P->M.NNODES, A.P->M.NELEMS, A.S.eta, now() - t0);
        std::fflush(stdout);
        // Leaving before the increment keeps step equal to the number of meshes made, which the
        // closing message prints.
        if (reached || step == opt.max_steps) break;
    }
    std::string report = opt.out + ".rep", grid = opt.out + ".vtu", points = opt.out + "_gauss.vtu";
    if (std::optional<int> status = write_report_file(A, report)) return *status;
    VtuFormat format = opt.format_given ? opt.format : A.P->M.NNODES <= VTU_ASCII_NODES ? VtuFormat::ASCII : VtuFormat::RAW;
    // The grids carry the support groups, as planefe --vtu writes them from
    // planefe-mesh's groups; with --groups these are written beside the model.
    A.S.groups = groups;
    // This list is only announced at the end and includes the report, already on disk by now. The
    // next two are paired by position, so a new output needs its name and its body added in the
    // same order.
    std::vector<std::string> written = {opt.out + ".dat", report, grid, points};
    std::vector<std::string> outputs = {opt.out + ".dat", grid, points};
    std::vector<FileBody> bodies = {[&](std::FILE* f) { return std::fwrite(model.data(), 1, model.size(), f) == model.size(); },
                                    [&](std::FILE* f) { return write_vtu_mesh(A.S, format, f); },
                                    [&](std::FILE* f) { return write_vtu_gauss(A.S, format, f); }};
    // Declared outside the if because the lambda below holds a reference to it and is called after
    // that block has ended.
    std::string side;
    if (!opt.mesh.groups.empty()) {
        side = support_groups_text(groups, opt.out + ".dat");
        outputs.push_back(opt.mesh.groups);
        written.push_back(opt.mesh.groups);
        bodies.push_back([&](std::FILE* f) { return std::fwrite(side.data(), 1, side.size(), f) == side.size(); });
    }
    write_files(outputs, bodies);
    std::printf("%s %g %% after %d step%s: %.3f %%\n%s", reached ? "target" : "target not reached,", opt.target, step,
                step == 1 ? "" : "s", A.S.eta, largest_errors(A.S, 5).c_str());
    say_written("planefe-adapt", written);
    return reached ? 0 : 3;
}

}  // namespace planefe::tools
