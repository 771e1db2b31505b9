/*
 * Keeps named callbacks in one shared map and runs them on request. Registering, removing and
 * listing take only the entries lock; a write request takes the request lock first, then the
 * entries lock just long enough to copy the callback out.
 */
#include <brenlo/debug.h>

#include <map>
#include <mutex>

namespace brenlo::debug {
namespace {

struct Monitor {
  std::mutex entries_mutex;  // guards `entries`
  std::mutex request_mutex;  // the monitor serves one request at a time
  std::map<std::string, DebugMonitorCallback> entries;
};

Monitor& TheMonitor() {
  static Monitor monitor;
  return monitor;
}

}  // namespace

bool RegisterDebugMonitorCallback(char const* name, DebugMonitorCallback const& callback) {
  if (name == nullptr || *name == '\0' || callback.empty()) return false;
  Monitor& monitor = TheMonitor();
  std::lock_guard<std::mutex> lock(monitor.entries_mutex);
  // emplace leaves an existing entry untouched and reports false, so the first registration of a
  // name stays.
  return monitor.entries.emplace(name, callback).second;
}

bool UnregisterDebugMonitorCallback(char const* name) {
  if (name == nullptr) return false;
  Monitor& monitor = TheMonitor();
  std::lock_guard<std::mutex> lock(monitor.entries_mutex);
  return monitor.entries.erase(name) != 0;
}

std::vector<std::string> ListDebugMonitorEntries() {
  Monitor& monitor = TheMonitor();
  std::lock_guard<std::mutex> lock(monitor.entries_mutex);
  std::vector<std::string> names;
  names.reserve(monitor.entries.size());
  for (auto const& entry : monitor.entries) names.push_back(entry.first);
  return names;
}

bool WriteDebugMonitorEntry(char const* name, UTF16StringStream& stream) {
  if (name == nullptr) return false;
  Monitor& monitor = TheMonitor();
  std::lock_guard<std::mutex> request(monitor.request_mutex);
  DebugMonitorCallback callback;
  {
    std::lock_guard<std::mutex> lock(monitor.entries_mutex);
    auto found = monitor.entries.find(name);
    if (found == monitor.entries.end()) return false;
    // The copy keeps the callable alive if another thread unregisters the name after the entries
    // lock is released.
    callback = found->second;
  }
  // Called without the entries lock so that a callback may itself use the monitor.
  callback(stream);
  return true;
}

}  // namespace brenlo::debug
