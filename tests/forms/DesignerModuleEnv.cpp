// The tests' executables lie apart from the programs, so the module the programs find beside
// themselves is opened by its path in the build tree (DESIGNER_MODULE) before any test runs.

#include "platform/forms/DesignerModule.h"

#include <gtest/gtest.h>

#include <exception>

namespace {

class TDesignerModuleEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        try {
            forms::UseDesignerLoader(forms::OpenDesignerModule(DESIGNER_MODULE));
        } catch (const std::exception& problem) {
            FAIL() << problem.what();
        }
    }
};

[[maybe_unused]] ::testing::Environment* const Environment =
    ::testing::AddGlobalTestEnvironment(new TDesignerModuleEnvironment);

} // namespace
