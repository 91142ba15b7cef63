// A --root the user keeps holds what the plug-in learned, perhaps still pending after a kill: the host
// only reads the plug-in's files there, and its own checks (lint, the settings a layout keeps) run on a
// scratch copy, so no command loses or rewrites the rates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <random>
#include <string>

#include "zendrel_process.h"

namespace fs = std::filesystem;

namespace {

const std::string kLayout =
    "<plugin refresh=\"60\" height=\"30\" format=\"JHM\">\n"
    "  <percent x=\"2\" y=\"2\" font-size=\"12\"/>\n"
    "  <time x=\"60\" y=\"2\" font-size=\"12\"/>\n"
    "</plugin>\n";

// Two weeks of discharge and recharge a row a minute: the plug-in learns, and writes, all along.
std::string Log() {
  std::string log = "time,level,state\n";
  for (int t = 0; t <= 14 * 86400; t += 60) {
    const int hour = t / 3600 % 24;
    const bool charging = hour >= 22;
    const int level = charging ? 20 + (hour - 22) * 35 + t / 60 % 60 / 2 : 95 - hour * 3 - t / 60 % 60 / 30;
    log += std::to_string(1767225600 + t) + "," + std::to_string(level) + "," +
           (charging ? "charging" : "discharging") + "\n";
  }
  return log;
}

const char* const kPluginFiles[] = {"Zendrel.dat", "Zendrel.new", "ZendrelBanded.dat", "ZendrelBanded.new"};

// Each plug-in file's bytes, "-" for a file that is not there.
std::string PluginFiles(const fs::path& documents) {
  std::string all;
  for (const char* name : kPluginFiles)
    all += std::string(name) + "=" + (fs::exists(documents / name) ? e2e::ReadText(documents / name) : "-") + ";";
  return all;
}

// The rates a new object would read: the rate file, or its whole successor where a kill left only that.
std::string HeldRates(const fs::path& documents) {
  if (fs::exists(documents / "Zendrel.dat")) return e2e::ReadText(documents / "Zendrel.dat");
  if (fs::exists(documents / "Zendrel.new")) return e2e::ReadText(documents / "Zendrel.new");
  return "";
}

class KeptRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = e2e::Scratch(std::string("kept-root-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    e2e::WriteText(dir_ / "layout.xml", kLayout);
    e2e::WriteText(dir_ / "log.csv", Log());
    root_ = dir_ / "root";
    documents_ = root_ / "Storage" / "My Documents";
  }
  std::vector<std::string> Simulate() const {
    return {"simulate", "--layout", (dir_ / "layout.xml").string(), "--trace", (dir_ / "log.csv").string(),
            "--out", (dir_ / "out").string(), "--frames", "none", "--root", root_.string(), "-q"};
  }
  // The commands that read a kept root without replaying on it.
  void CheckCommandsKeepTheRates(const std::string& when) {
    const std::string files = PluginFiles(documents_), rates = HeldRates(documents_);
    e2e::Run lint = e2e::Zendrel({"lint", (dir_ / "layout.xml").string(), "--root", root_.string()});
    EXPECT_EQ(0, lint.status) << when << lint.out << lint.err;
    EXPECT_EQ(files, PluginFiles(documents_)) << when << ": lint only reads the plug-in's files";
    for (std::vector<std::string> command :
         {std::vector<std::string>{"render", "--percent", "50", "--out", (dir_ / "one.png").string()},
          std::vector<std::string>{"preview", "--out", (dir_ / "sheet.png").string()}}) {
      command.insert(command.end(), {"--layout", (dir_ / "layout.xml").string(), "--root", root_.string()});
      e2e::Run run = e2e::Zendrel(command);
      EXPECT_EQ(0, run.status) << when << " " << command[0] << ": " << run.err;
      EXPECT_EQ(rates, HeldRates(documents_)) << when << ": " << command[0] << " lost the learned rates";
    }
  }

  fs::path dir_, root_, documents_;
};

TEST_F(KeptRoot, OnlyAPendingRateFileIsKeptByEveryCommand) {
  ASSERT_EQ(0, e2e::Zendrel(Simulate()).status);
  ASSERT_TRUE(fs::exists(documents_ / "Zendrel.dat"));
  // What a kill between the plug-in's delete of the old file and its move leaves.
  fs::rename(documents_ / "Zendrel.dat", documents_ / "Zendrel.new");
  const std::string pending = e2e::ReadText(documents_ / "Zendrel.new");
  ASSERT_EQ(8u, pending.size());
  CheckCommandsKeepTheRates("only Zendrel.new");
  EXPECT_EQ(pending, HeldRates(documents_));
}

TEST_F(KeptRoot, KillsDuringTheReplayNeverCostTheRatesLearned) {
  unsigned seed = std::random_device()();
  if (const char* given = std::getenv("ZEN_KILL_SEED")) seed = static_cast<unsigned>(std::strtoul(given, nullptr, 10));
  std::cout << "kill moments from seed " << seed << " (ZEN_KILL_SEED=" << seed << " repeats them)\n";
  RecordProperty("kill_seed", std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> moment(150, 1500);
  int pendingOnly = 0;
  for (int kill = 0; kill < 12; ++kill) {
    const int ms = moment(random);
    const std::string when = "kill " + std::to_string(kill) + " at " + std::to_string(ms) + " ms (seed " +
                             std::to_string(seed) + ")";
    SCOPED_TRACE(when);
    e2e::ZendrelKilledAfter(Simulate(), ms);
    pendingOnly += !fs::exists(documents_ / "Zendrel.dat") && fs::exists(documents_ / "Zendrel.new");
    CheckCommandsKeepTheRates(when);
  }
  std::cout << pendingOnly << " of 12 kills left only Zendrel.new\n";
}

// What the device's own files must be for a --root to be used: anything else is refused by name, before
// a run that would read or rewrite it.
TEST_F(KeptRoot, AStateFileOrRegistryItCannotTakeIsRefusedByName) {
  ASSERT_EQ(0, e2e::Zendrel(Simulate()).status);
  const fs::path state = documents_ / "ZendrelBanded.dat";
  const std::string registry = e2e::ReadText(root_ / "registry.reg");
  std::string deep = "[HKEY_CLASSES_ROOT";
  for (int i = 0; i < 600; ++i) deep += "\\k";
  deep += "]\n";
  const size_t deepLine = static_cast<size_t>(std::count(registry.begin(), registry.end(), '\n')) + 1;
  struct Case {
    const char* name;
    std::function<void()> spoil;
    std::string said;
  };
  const Case cases[] = {
      {"a folder in place of the state file", [&] { fs::create_directory(state); },
       state.string() + ": is a folder, where the banded estimator keeps its state"},
      {"a state file of 100 MB", [&] { std::ofstream(state, std::ios::binary); fs::resize_file(state, 100 << 20); },
       state.string() + ": is 104857600 bytes, where the banded estimator's state file holds 66"},
      {"a key 600 levels deep", [&] { e2e::WriteText(root_ / "registry.reg", registry + deep); },
       (root_ / "registry.reg").string() + ":" + std::to_string(deepLine) +
           ": the key is 600 levels deep, deeper than the 512 the registry holds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(state);
    e2e::WriteText(root_ / "registry.reg", registry);
    c.spoil();
    const std::string registryBefore = e2e::ReadText(root_ / "registry.reg");
    for (const std::vector<std::string>& command :
         {Simulate(), std::vector<std::string>{"lint", (dir_ / "layout.xml").string(), "--root", root_.string()}}) {
      e2e::Run r = e2e::Zendrel(command);
      EXPECT_EQ(1, r.status) << command[0];
      EXPECT_NE(std::string::npos, r.err.find(c.said)) << command[0] << ": " << r.err;
    }
    EXPECT_EQ(registryBefore, e2e::ReadText(root_ / "registry.reg")) << "the registry file is left as it was";
  }
}

}  // namespace
