// The self-test module: its seven suites hold cases that pass on every variant, time the export
// and the reference, and report a reference that is wrong by just more than the case allows; and
// the host's pieces the cases use: the registry's runner and failure reporting, and the clock.
#include "frame/self_test.h"
#include "support/variants.h"

#include <brenlo/clock.h>
#include <qualtor/runner.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace velsig::testing {
namespace {

using ::testing::HasSubstr;

// The whole text against an ECMAScript pattern: GoogleTest's own regular expressions have no
// character classes where it is built without POSIX ones (the Windows build).
bool Matches(std::string const& text, char const* pattern) { return std::regex_match(text, std::regex(pattern)); }

qualtor::TestModule Module() {
  qualtor::TestModule module;
  module.name = "velsig";
  module.suites = frame::SelfTestSuites();
  return module;
}

std::string Lines(std::vector<std::string> const& lines) {
  std::string text;
  for (std::string const& line : lines) text += line + "\n";
  return text;
}

TEST(SelfTest, SevenSuitesOfCases) {
  std::vector<std::string> names;
  for (qualtor::TestSuite const& suite : frame::SelfTestSuites()) {
    names.push_back(suite.name);
    EXPECT_FALSE(suite.cases.empty()) << suite.name;
    for (qualtor::TestCase const& test : suite.cases) EXPECT_NE(test.run, nullptr) << test.name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"filter", "filter", "VectorUtils", "Dsp", "BasicMath", "Window", "ipp"}));
}

// Every case passes on every variant, and traces the time of the export and of the reference of
// each of its runs.
TEST(SelfTest, EveryCasePassesOnEveryVariant) {
  ForEachVariant([](int64_t) {
    for (qualtor::CaseResult const& result : qualtor::RunTestModule(Module())) {
      SCOPED_TRACE(result.suite + "/" + result.name);
      EXPECT_TRUE(result.passed()) << Lines(result.failures);
      ASSERT_FALSE(result.trace.empty());
      for (std::string const& line : result.trace) {
        EXPECT_TRUE(Matches(line, "velsig [0-9]+\\.[0-9] us, reference [0-9]+\\.[0-9] us")) << line;
      }
    }
  });
}

class WrongReferences {
 public:
  WrongReferences() { frame::testing::MakeReferencesWrong(true); }
  ~WrongReferences() { frame::testing::MakeReferencesWrong(false); }
};

// With every reference wrong by just more than its comparison allows, every case fails, and
// names what differed, where and by how much.
TEST(SelfTest, EveryCaseReportsAWrongReference) {
  WrongReferences const wrong;
  for (qualtor::CaseResult const& result : qualtor::RunTestModule(Module())) {
    SCOPED_TRACE(result.suite + "/" + result.name);
    ASSERT_FALSE(result.passed());
    EXPECT_TRUE(Matches(result.failures[0], ".+: 1 of [0-9]+ outputs beyond [0-9.]+ epsilons, the first at 0: .+"))
        << result.failures[0];
  }
}

// ---- The host's runner and clock ------------------------------------------------------------

TEST(Runner, FailuresAndTraceBelongToTheRunningCase) {
  qualtor::ReportFailure("outside any case");  // has no effect
  qualtor::TestModule module;
  module.name = "m";
  module.suites = {
      {"one",
       {{"passes", [] { qualtor::Trace("checked"); }},
        {"fails twice",
         [] {
           qualtor::ReportFailure("first");
           qualtor::ReportFailure("second");
         }}}},
      {"two", {{"throws", [] { throw std::runtime_error("out of range"); }}, {"empty", nullptr}}},
  };
  std::vector<qualtor::CaseResult> const results = qualtor::RunTestModule(module);
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(results[0].suite + "/" + results[0].name, "one/passes");
  EXPECT_TRUE(results[0].passed());
  EXPECT_EQ(results[0].trace, std::vector<std::string>{"checked"});
  EXPECT_EQ(results[1].failures, (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(results[1].trace.empty());
  EXPECT_EQ(results[2].suite + "/" + results[2].name, "two/throws");
  EXPECT_THAT(results[2].failures, ::testing::ElementsAre(HasSubstr("out of range")));
  EXPECT_FALSE(results[3].passed());
}

TEST(Clock, ReadingsAdvanceWithTime) {
  ASSERT_GT(brenlo::timing::HighPrecisionTicksPerSecond(), 0u);
  uint64_t const start = brenlo::timing::HighPrecisionTicks();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // sleeps at least that long
  uint64_t const end = brenlo::timing::HighPrecisionTicks();
  EXPECT_GE(brenlo::timing::SecondsBetween(start, end), 0.02);
  EXPECT_EQ(brenlo::timing::SecondsBetween(end, start), 0.0);  // readings in the wrong order
}

}  // namespace
}  // namespace velsig::testing
