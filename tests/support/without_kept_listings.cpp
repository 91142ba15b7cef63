// Linked into a second program of the device's file tests: every one of them again with the device
// listing each folder afresh at every lookup, so the kept folder listings and the plain walk are
// held to the same answers.
#include <gtest/gtest.h>

#include "device_control.h"

namespace {

class WithoutKeptListings : public testing::Environment {
 public:
  void SetUp() override { simdev::UseKeptFolderListings(false); }
  void TearDown() override { simdev::UseKeptFolderListings(true); }
};

const testing::Environment* const kWithoutKeptListings = testing::AddGlobalTestEnvironment(new WithoutKeptListings);

}  // namespace
