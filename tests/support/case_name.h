// Names each case of a parameterised table after its `name` field, so a failure says which row.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace testkit {

struct CaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    std::string n;
    for (char c : std::string(info.param.name)) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return n;
  }
};

}  // namespace testkit
