#pragma once
// Running a test module: the host runs each case of each suite in turn on its own thread, and a
// running case reports its failures and writes trace lines here.

#include <qualtor/registry.h>

#include <string>
#include <vector>

namespace qualtor {

// Fails the running case with `message`; the case goes on and may report more. Called outside a
// running case it has no effect.
QUALTOR_API void ReportFailure(std::string const& message);
// Adds a line to the running case's trace output (its measurements, what it checked).
QUALTOR_API void Trace(std::string const& line);

struct CaseResult {
  std::string suite;
  std::string name;
  std::vector<std::string> failures;  // empty when the case passed
  std::vector<std::string> trace;
  double seconds = 0;  // how long the whole case took

  bool passed() const { return failures.empty(); }
};

// Runs every case of `module`, suite by suite in order, on the calling thread; a case that throws
// fails with the exception's message.
QUALTOR_API std::vector<CaseResult> RunTestModule(TestModule const& module);

}  // namespace qualtor
