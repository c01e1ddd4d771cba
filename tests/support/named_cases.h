// Parameterised tests over a table of cases that each carry a `name`: the name is what GoogleTest
// prints for the parameter (in --gtest_list_tests and in a failure's "GetParam() ="), instead of a
// dump of the case's bytes, which changes with every build. A test file brings PrintTo into the
// namespace of its cases with `using named_cases::PrintTo;`; CaseName names the tests.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

namespace named_cases {

template <typename Case>
concept Named = requires(const Case& c) {
    std::string_view(c.name);
};

template <Named Case>
void PrintTo(const Case& c, std::ostream* out) {
    *out << std::string_view(c.name);
}

// The name generator of INSTANTIATE_TEST_SUITE_P: each test is named by its case.
struct CaseName {
    template <Named Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const {
        return std::string(info.param.name);
    }
};

}  // namespace named_cases
