/*
 * Runs a module's cases in order and returns one result for each, with its failures, trace lines
 * and duration. ReportFailure and Trace find the current result through a thread-local pointer, so
 * calls from a thread with no running case are dropped. An exception ends only its own case.
 */
#include <qualtor/runner.h>

#include <chrono>
#include <exception>
#include <stdexcept>
#include <utility>

namespace qualtor {
namespace {

// The case running on this thread, or null.
thread_local CaseResult* t_running = nullptr;

}  // namespace

void ReportFailure(std::string const& message) {
  if (t_running != nullptr) t_running->failures.push_back(message);
}

void Trace(std::string const& line) {
  if (t_running != nullptr) t_running->trace.push_back(line);
}

std::vector<CaseResult> RunTestModule(TestModule const& module) {
  std::vector<CaseResult> results;
  for (TestSuite const& suite : module.suites) {
    for (TestCase const& test : suite.cases) {
      CaseResult result;
      result.suite = suite.name;
      result.name = test.name;
      CaseResult* const outer = t_running;  // a case may run a module of its own
      t_running = &result;
      auto const start = std::chrono::steady_clock::now();
      try {
        // Thrown inside the try, so an empty case is recorded as a failure and the run goes on.
        if (test.run == nullptr) throw std::invalid_argument("the case has nothing to run");
        test.run();
      } catch (std::exception const& e) {
        result.failures.push_back(std::string("threw: ") + e.what());
      } catch (...) {
        result.failures.push_back("threw an exception of unknown type");
      }
      result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      // Restored before the result is moved away, so later reports reach the enclosing case, if
      // any.
      t_running = outer;
      results.push_back(std::move(result));
    }
  }
  return results;
}

}  // namespace qualtor
