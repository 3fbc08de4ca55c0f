// The ways a run ends early. They are thrown where the fault is found and
// turned into messages and an exit status by the run (run.cpp).
#pragma once

#include <string>

namespace planefe {

// Numbers of the input/output error report, "run-time error F6nnn".
enum ErrorCode : int {
    E_OPEN = 6001,          // a file named by the fall-back dialogue cannot be opened
    E_CONSOLE_EOF = 6010,   // standard input ended while a file name was read
    E_EOF = 6101,           // end of the input file before a read was complete
    E_INTEGER = 6102,       // a value that is not an integer where one is needed
    E_REAL = 6103,          // a value that is not a real number where one is needed
    E_INT_RANGE = 6104,     // an integer beyond the 32-bit range
    E_REAL_RANGE = 6105,    // a real beyond the range of a double
    E_REPEAT = 6106,        // a repeat count below 1 or beyond the 32-bit range
    E_TOO_LONG = 6107,      // a value of more characters than any number needs
    E_INPUT_READ = 6108,    // the input file cannot be read (a device error)
    E_LINE_TOO_LONG = 6109, // a line of more characters than any model needs
    E_LIMIT = 6201,         // a count or number outside what the model store holds
    E_UNDEFINED = 6202,     // an element number that no element line defined
    E_INVALID = 6203,       // data the model cannot take: a name repeated or unknown, a section out of place,
                            // a compliance that is not positive definite
    E_SCRATCH = 6250,       // a scratch record read past the last one written
    E_WRITE = 6301,         // the report cannot be written
    E_LAYOUT = 6302,        // an item whose kind does not match its edit descriptor
    E_FLOATING = 6400,      // a floating-point fault
    E_MEMORY = 6500,        // the model needs more memory than the machine gives
    E_LIBRARY = 6510,       // the sparse solver's library cannot be loaded
    E_INTERNAL = 6900,      // a library refused what the program gave it: a fault of the program
};

// The error report: "run-time error F<code>: <stmt>(<file>)" and "- <description>".
struct IoError {
    int code;
    std::string stmt;  // READ, WRITE or OPEN
    std::string file;
    std::string description;
};

// The program's own orderly stop: "Stop - Program terminated.", exit status 0.
struct OrderlyStop {};

}  // namespace planefe
