// qf-testclient: runs scripted steps against a server on the loopback interface.
//   qf-testclient [-q] -f steps.txt
//   qf-testclient [-q] "connect 2301" "expect_event accepted 3000" "send 127 14" disconnect
// Exit code 0 when every step passed, 1 when one failed, 2 on a usage error.
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "testclient/client.h"
#include "testclient/script.h"

int main(int argc, char** argv) {
    std::vector<std::string> steps;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-q") {
            quiet = true;
        } else if (arg == "-f" && i + 1 < argc) {
            std::ifstream file(argv[++i]);
            if (!file) {
                std::cerr << "cannot read " << argv[i] << std::endl;
                return 2;
            }
            for (std::string line; std::getline(file, line);) steps.push_back(line);
        } else if (arg == "-h" || arg == "--help") {
            std::cout << "usage: qf-testclient [-q] (-f steps.txt | step...)\n"
                         "steps: connect <port> [password] | expect_event <event> <ms> | send <family> <sub> [hex] |\n"
                         "       send_stamped <family> <sub> [hex] | send_raw <hex> | expect <family> <sub> <ms> | "
                         "expect_none <family> <sub> <ms> |\n"
                         "       wait <ms> | disconnect\n";
            return 0;
        } else {
            steps.push_back(arg);
        }
    }
    if (steps.empty()) {
        std::cerr << "no steps given (try --help)" << std::endl;
        return 2;
    }
    CTestClient client("testclient");
    if (quiet) client.SetLog(nullptr);
    SScriptResult result = RunClientScript(client, steps, quiet ? std::cerr : std::cout);
    return result.ok ? 0 : 1;
}
