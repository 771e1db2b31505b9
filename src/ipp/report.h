#pragma once
// The text of the "velsig.IPP" debug-monitor entry: the engine's version record and the facts of
// the processor, one "\r\n"-terminated line each.

#include "engine/version.h"

#include <brenlo/utf16.h>

#include <cstdint>

namespace velsig::ipp {

struct ReportFacts {
  engine::LibraryVersion const* version = nullptr;
  int32_t frequency_mhz = 0;
  int32_t largest_cache_bytes = 0;
  uint64_t feature_mask = 0;
  uint32_t leaf1[4] = {};  // CPUID leaf 1: EAX, EBX, ECX, EDX
};

// Initialises the engine again and asks it for every fact; takes two to three seconds (the clock
// measurement). Each slot keeps 0 when its query writes nothing.
ReportFacts GatherReportFacts();

void FormatReport(ReportFacts const& facts, brenlo::UTF16StringStream& stream);

}  // namespace velsig::ipp
