// A small program on the runtime whose behaviour the first argument chooses; the runtime
// tests check its output and exit code from outside.

#include "platform/system/Runtime.h"

#include <array>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

std::string mode;

void Say(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

void InitFirst() {
    Say("init first");
}
void FinFirst() {
    Say("fin first");
}
void InitSecond() {
    Say("init second");
    if (mode == "init-throws") {
        throw std::runtime_error("the second module failed");
    }
}
void FinSecond() {
    Say("fin second");
}

constexpr std::array modules = {
    sys::TModule{"first", &InitFirst, &FinFirst},
    sys::TModule{"second", &InitSecond, &FinSecond},
};

} // namespace

int main(int argc, char** argv) {
    mode = argc > 1 ? argv[1] : "ok";
    return sys::RunProgram(modules, [] {
        Say("entry");
        if (mode == "entry-throws") {
            throw std::runtime_error("the entry block failed");
        }
        if (mode == "entry-throws-int") {
            throw 42;
        }
    });
}
