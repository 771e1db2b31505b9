#pragma once
// The host's debug monitor: components register a named callback that writes diagnostics text
// into a stream; the host lists the entries and asks for the text of any of them.

#include <brenlo/export.h>
#include <brenlo/utf16.h>

#include <boost/function.hpp>

#include <string>
#include <vector>

namespace brenlo::debug {

using DebugMonitorCallback = boost::function<void(UTF16StringStream&)>;

// Keeps a copy of `callback` under `name`; false when the name is taken or an argument is empty.
BRENLO_API bool RegisterDebugMonitorCallback(char const* name, DebugMonitorCallback const& callback);
// Forgets the callback under `name`; false when there is none.
BRENLO_API bool UnregisterDebugMonitorCallback(char const* name);

// The names registered now, in ascending order.
BRENLO_API std::vector<std::string> ListDebugMonitorEntries();
// Runs the callback under `name` into `stream`; false (and nothing written) when there is none.
BRENLO_API bool WriteDebugMonitorEntry(char const* name, UTF16StringStream& stream);

}  // namespace brenlo::debug
