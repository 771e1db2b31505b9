#pragma once
// The engine's own version record.

#include <cstdint>

namespace velsig::engine {

struct LibraryVersion {
  int32_t major;
  int32_t minor;
  int32_t major_build;
  int32_t build;
  char target_cpu[4];  // code of the selected variant, not NUL-terminated
  char const* name;
  char const* version;
  char const* build_date;
};

// A static record describing the engine and the variant selected now.
LibraryVersion const* GetLibraryVersion();

}  // namespace velsig::engine
