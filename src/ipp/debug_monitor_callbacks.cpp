#include "ipp/debug_monitor_callbacks.h"

#include "ipp/report.h"

#include <brenlo/debug.h>

#include <boost/bind/bind.hpp>
#include <boost/function.hpp>

#include <new>
#include <utility>

namespace velsig::ipp {
namespace {
char const kEntryName[] = "velsig.IPP";
}  // namespace

// Runs at load, where an exception would end the host's process: without memory for the entry the
// library goes on without its report, as after any other failed registration.
IppDebugMonitorCallbacks::IppDebugMonitorCallbacks() {
  try {
    boost::function<void(brenlo::UTF16StringStream&)> const callback =
        boost::bind(&IppDebugMonitorCallbacks::WriteReport, this, boost::placeholders::_1);
    brenlo::debug::RegisterDebugMonitorCallback(kEntryName, callback);
  } catch (std::bad_alloc const&) {
  }
}

IppDebugMonitorCallbacks::~IppDebugMonitorCallbacks() { brenlo::debug::UnregisterDebugMonitorCallback(kEntryName); }

void IppDebugMonitorCallbacks::WriteReport(brenlo::UTF16StringStream& stream) {
  {
    std::lock_guard<std::mutex> lock(build_mutex_);
    if (report_.empty()) BuildReport();
  }
  stream << report_;
}

void IppDebugMonitorCallbacks::BuildReport() {
  brenlo::UTF16StringStream text;
  FormatReport(GatherReportFacts(), text);
  report_ = text.str();
}

}  // namespace velsig::ipp
