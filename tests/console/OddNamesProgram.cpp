// A console runner over the odd names of OddNames.h, registered with ctest like the
// program itself: each of its ctest entries runs one oddly named test by --test.

#include "platform/console/TextTestRunner.h"
#include "tests/console/OddNames.h"

#include <iostream>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const auto options = TextTestRunner::ReadCommandLine(arguments, std::cerr);
    if (!options) {
        return TextTestRunner::ExitUsage;
    }
    return TextTestRunner::RunTests(oddnames::Tree(), *options, std::cout, std::cerr);
}
