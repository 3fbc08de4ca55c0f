// Temporary files that a terminating signal must not leave behind. A
// process that installs the handlers removes every file still held when
// SIGTERM, SIGINT or SIGHUP arrives, then ends by that signal as it would
// have without them (the same exit status for the caller).
#pragma once

#include <string>

namespace planefe {

// Installs the handlers; once per process, before the first file is held.
void install_signal_cleanup();

// Holds `path` for removal on a signal until released; returns its slot, or
// -1 for a path too long to hold (the file is then not removed on a signal).
// Any number of files may be held at once.
// The path is copied: the handler only unlinks what was prepared here.
int hold_for_cleanup(const std::string& path);
// The file was renamed into place or removed: a signal leaves it alone.
void release_cleanup(int slot);

// Unlinks every file held; async-signal-safe, for a handler that ends the
// process (the floating-point fault's too).
void remove_held_files();

}  // namespace planefe
