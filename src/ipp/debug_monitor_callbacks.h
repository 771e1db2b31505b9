#pragma once
// The "velsig.IPP" entry of the host's debug monitor. One static instance lives in the library:
// it registers at load and unregisters at unload.

#include <brenlo/utf16.h>

#include <mutex>

namespace velsig::ipp {

class IppDebugMonitorCallbacks {
 public:
  IppDebugMonitorCallbacks();
  ~IppDebugMonitorCallbacks();
  IppDebugMonitorCallbacks(IppDebugMonitorCallbacks const&) = delete;
  IppDebugMonitorCallbacks& operator=(IppDebugMonitorCallbacks const&) = delete;

  // Writes the report, building it on the first request (two to three seconds) and from the
  // cached text afterwards.
  void WriteReport(brenlo::UTF16StringStream& stream);

 private:
  void BuildReport();

  brenlo::UTF16String report_;  // empty until the first request completes
  // Held over the first build, so that a concurrent request waits instead of reading half a text.
  std::mutex build_mutex_;
};

}  // namespace velsig::ipp
