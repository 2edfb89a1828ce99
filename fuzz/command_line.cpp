// Command line: the bytes, split at NUL bytes, are the arguments after the program name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/settings.h"
#include "server/startup.h"

// Turns the input into an argv behind a fixed program name and hands it to ParseCommandLine with
// fresh options and warnings on each run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args = {"quillfast-server"};
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    // The last argument has no NUL after it; empty input still gives one empty argument.
    args.push_back(current);
    std::vector<const char*> argv;
    // Taken only once args stops growing, as reallocation could leave these pointers dangling.
    for (const std::string& a : args) argv.push_back(a.c_str());
    CStartupOptions options;
    std::vector<std::string> warnings;
    ParseCommandLine(static_cast<int>(argv.size()), argv.data(), options, warnings);
    return 0;
}
