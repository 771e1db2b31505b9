#include "engine/version.h"

#include "engine/dispatch.h"

#include <hwy/highway.h>

#include <cstring>

namespace velsig::engine {
namespace {

LibraryVersion MakeRecord(int64_t target) {
  LibraryVersion record{VELSIG_VERSION_MAJOR, VELSIG_VERSION_MINOR, VELSIG_VERSION_PATCH, 0, {},
                        "velsig-engine",      VELSIG_VERSION_TEXT,  __DATE__};
  std::memcpy(record.target_cpu, VariantCode(target), 4);
  return record;
}

// One record per variant, so that the pointer handed out stays valid and never changes under a
// reader.
LibraryVersion const kRecords[] = {
    MakeRecord(HWY_AVX3_DL), MakeRecord(HWY_AVX3),  MakeRecord(HWY_AVX2),
    MakeRecord(HWY_SSE4),    MakeRecord(HWY_SSSE3), MakeRecord(HWY_EMU128),
};

}  // namespace

LibraryVersion const* GetLibraryVersion() {
  int64_t const target = SelectedTarget();
  for (LibraryVersion const& record : kRecords) {
    if (std::memcmp(record.target_cpu, VariantCode(target), 4) == 0) return &record;
  }
  return &kRecords[5];
}

}  // namespace velsig::engine
