#pragma once

// Names parameterised test cases after their `description` field, so ctest lists them
// readably ("max height below min drags min" becomes max_height_below_min_drags_min).

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace testnames {

struct ByDescription {
    template <class Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
        std::string name = info.param.description;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) {
                ch = '_';
            }
        }
        return name;
    }
};

} // namespace testnames
