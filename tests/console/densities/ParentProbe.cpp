// The parent of a run at several densities with the fake child in place of the console
// program: the same command line and the same run, so that signals and broken children can
// be tried on the real parent without the suite. Usage: density_parent_probe OPTIONS...

#include "platform/console/DensityRunner.h"
#include "platform/console/TextTestRunner.h"

#include <iostream>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const auto options = TextTestRunner::ReadCommandLine(arguments, std::cerr);
    if (!options) {
        return TextTestRunner::ExitUsage;
    }
    return TextTestRunner::RunAtDensities(*options, arguments, FAKE_CHILD, std::cout, std::cerr);
}
