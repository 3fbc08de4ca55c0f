/*
 * Runs Gmsh as a child process and prepares the files for repeated meshing. prepare_remesh has
 * Gmsh write out the geometry and its options, filters both and stores the results in the work
 * folder. mesh_step then picks the inputs for one step and calls run_gmsh, which waits for the
 * child and turns a failure into a ToolError. prepare_remesh must come before any step that uses
 * the prepared files, that is, each step but a first one without a given size.
 */
#include "gmsh_run.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>

#include "number_text.hpp"
#include "platform/environment.hpp"
#include "output_files.hpp"
#include "tool_error.hpp"

namespace planefe::tools {
namespace {

// A file that cannot be opened reads as an empty string, with no error raised.
std::string read_text(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Gmsh's lines that report an error, at most five.
std::string error_lines(const std::string& log) {
    // Each line kept starts with a line feed, ready to be appended to a message; an empty result
    // means that no error was reported, which run_gmsh tests.
    std::istringstream in(read_text(log));
    std::string line, out;
    int count = 0;
    while (std::getline(in, line))
        if (line.rfind("Error", 0) == 0 && count++ < 5) out += "\n  " + line;
    return out;
}

// The options that the loop sets itself: what makes the sizes.
bool own_option(const std::string& name) {
    // Both spellings of the size options are listed, since names are compared exactly.
    // Mesh.MeshSizeMax is not among them, so a limit in the saved options is carried over.
    static const char* const own[] = {"Mesh.MeshSizeFromPoints", "Mesh.MeshSizeExtendFromBoundary",
                                      "Mesh.MeshSizeFromCurvature", "Mesh.MeshSizeFactor",
                                      "Mesh.CharacteristicLengthFromPoints", "Mesh.CharacteristicLengthExtendFromBoundary",
                                      "Mesh.CharacteristicLengthFromCurvature", "Mesh.CharacteristicLengthFactor",
                                      "Mesh.Format", "Mesh.MshFileVersion", "Mesh.Binary", "Mesh.SaveAll"};
    for (const char* o : own)
        if (name == o) return true;
    return false;
}

// The options of the command line, as lines of an options file.
std::string command_line_options(const AdaptOptions& opt) {
    std::string s;
    // Order 0 adds no line, which leaves the order to the geometry's own options.
    if (opt.order) s += "Mesh.ElementOrder = " + std::to_string(opt.order) + ";\n";
    if (opt.incomplete) s += "Mesh.SecondOrderIncomplete = 1;\n";
    if (opt.recombine) s += "Mesh.RecombineAll = 1;\n";
    return s;
}

}  // namespace

void run_gmsh(const std::string& gmsh, const std::vector<std::string>& args, const std::string& log) {
    // The vector only borrows the strings' characters, so gmsh and args must stay unchanged until
    // the spawn; the closing null pointer ends the list.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(gmsh.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Must follow the opening of the log as descriptor 1: done earlier, it would send the child's
    // errors to this process's standard output.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // Gmsh's own threads, not the solvers' settings of this process.
    std::vector<std::string> env = environment_for_children();
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    int err = posix_spawnp(&pid, gmsh.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself, so errno is not consulted.
    if (err != 0)
        throw ToolError(gmsh + ": Gmsh cannot be run: " + std::strerror(err) +
                        " (install it, or give its path with --gmsh)");
    int status = 0;
    // A signal handled during the wait interrupts waitpid with EINTR; the child is still running
    // then, so the wait is repeated.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) throw ToolError(gmsh + ": waiting for Gmsh failed: " + std::strerror(errno));
    // Read only after the child has ended, when its log is complete.
    std::string errors = error_lines(log);
    // Tested before the exit status, which has a meaning only for a child that exited by itself.
    if (WIFSIGNALED(status))
        throw ToolError(gmsh + ": Gmsh was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
                        strsignal(WTERMSIG(status)) + ")" + errors);
    if (WEXITSTATUS(status) != 0)
        throw ToolError(gmsh + ": Gmsh ended with exit status " + std::to_string(WEXITSTATUS(status)) + errors);
    // Error lines count as a failure even when the exit status is 0.
    if (!errors.empty()) throw ToolError(gmsh + ": Gmsh reported errors" + errors);
}

RemeshFiles prepare_remesh(const AdaptOptions& opt, const std::string& work) {
    RemeshFiles f{work + "/geometry.geo", work + "/options.opt", ""};
    // Gmsh chooses what to write from the output file's extension, hence two runs with "-0", one
    // for the geometry and one for the options.
    std::string unrolled = work + "/unrolled.geo_unrolled", saved = work + "/saved.opt";
    run_gmsh(opt.gmsh, {opt.geometry, "-0", "-o", unrolled}, work + "/gmsh-geometry.log");
    run_gmsh(opt.gmsh, {opt.geometry, "-0", "-o", saved}, work + "/gmsh-options.log");
    std::istringstream geo(read_text(unrolled)), opts(read_text(saved));
    std::string line, geometry, options;
    while (std::getline(geo, line))
        if (line.rfind("Transfinite ", 0) != 0) geometry += line + "\n";
    while (std::getline(opts, line)) {
        if (line.rfind("Mesh.", 0) != 0) continue;
        // The name ends at the first space or '=': "Mesh.Algorithm = 6; // note" gives
        // "Mesh.Algorithm", and the line is kept up to its semicolon.
        std::string name = line.substr(0, line.find_first_of(" ="));
        if (!own_option(name)) options += line.substr(0, line.find(';') + 1) + "\n";
    }
    // Only the background field sets the sizes.
    options += "Mesh.MeshSizeFromPoints = 0;\nMesh.MeshSizeExtendFromBoundary = 0;\nMesh.MeshSizeFromCurvature = 0;\n";
    // Added last, because a later assignment overrides an earlier one from the geometry.
    options += command_line_options(opt);
    write_file(f.geometry, geometry);
    write_file(f.options, options);
    f.options_text = options;
    return f;
}

void mesh_step(const AdaptOptions& opt, const RemeshFiles& files, const std::string& work, int step,
               const std::string& sizes, const std::string& msh) {
    std::vector<std::string> args{"-2"};
    // A size of 0 means that none was given; this branch leaves the prepared files unused.
    if (step == 1 && opt.size == 0.0) {
        args.push_back(opt.geometry);
        std::string over = command_line_options(opt);
        if (!over.empty()) {
            std::string first = work + "/first.opt";
            write_file(first, over);
            args.push_back(first);
        }
    } else {
        args.push_back(files.geometry);
        if (step == 1) {
            // Without sizes from the points, the boundary or a field, every
            // element takes the largest size.
            std::string sized = work + "/sized.opt", text = files.options_text + "Mesh.MeshSizeMax = ";
            // Appended after the prepared options, so this size replaces any Mesh.MeshSizeMax
            // among them.
            append_real(text, opt.size);
            write_file(sized, text + ";\n");
            args.push_back(sized);
        } else {
            args.push_back(files.options);
            args.push_back("-bgm");
            args.push_back(sizes);
        }
    }
    for (const char* a : {"-format", "msh41", "-o"}) args.push_back(a);
    args.push_back(msh);
    run_gmsh(opt.gmsh, args, work + "/gmsh-" + std::to_string(step) + ".log");
}

}  // namespace planefe::tools
