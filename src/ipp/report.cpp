/*
 * Collects what the engine reports about itself and the processor, and renders it as the lines of
 * the diagnostics text. The work is split in two: GatherReportFacts makes the engine calls and
 * fills a plain struct, and FormatReport turns that struct into text without asking the engine
 * anything. The engine must be initialised before it is queried, so the gathering step does that
 * itself.
 */
#include "ipp/report.h"

#include "engine/cpu.h"
#include "engine/dispatch.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace velsig::ipp {
namespace {

struct FeatureLine {
  uint64_t mask;
  char const* text;
};

// The report lists features in the order of these rows. A bit without a row gets no line of its
// own but still shows in the hexadecimal mask.
constexpr FeatureLine kFeatureLines[] = {
    {engine::kCpuMmx, "\tMMX  \t\tIntel Architecture MMX technology supported"},
    {engine::kCpuSse, "\tSSE   \t\tStreaming SIMD Extensions"},
    {engine::kCpuSse2, "\tSSE2 \t\tStreaming SIMD Extensions 2"},
    {engine::kCpuSse3, "\tSSE3 \t\tStreaming SIMD Extensions 3"},
    {engine::kCpuSsse3, "\tSSSE3\t\tSupplemental Streaming SIMD"},
    {engine::kCpuMovbe, "\tMOVBE\t\tThe processor supports MOVBE instruction"},
    {engine::kCpuSse41, "\tSSE41\t\tStreaming SIMD Extensions 4.1"},
    {engine::kCpuSse42, "\tSSE42\t\tStreaming SIMD Extensions 4.2"},
    {engine::kCpuAvx, "\tAVX  \t\tAdvanced Vector Extensions instruction set"},
    {engine::kCpuEnabledByOs, "\tENABLEDBYOS\tThe operating system supports AVX"},
    {engine::kCpuAes, "\tAES   \t\tAES instruction"},
    {engine::kCpuClmul, "\tCLMUL\t\tPCLMULQDQ instruction"},
    {engine::kCpuReserved12, "\tABR  \t\t(Reserved)"},
    {engine::kCpuRdrand, "\tRDRAND\tRead Random Number instructions"},
    {engine::kCpuF16c, "\tF16C \t\tFloat16 instructions"},
    {engine::kCpuAvx2, "\tAVX2 \t\tAdvanced Vector Extensions 2 instruction set"},
    {engine::kCpuAdcox, "\tADCOX\t\tADCX and ADOX instructions"},
    {engine::kCpuRdseed, "\tRDSEED\tThe RDSEED instruction"},
    {engine::kCpuPrefetchw, "\tPREFETCHW\tThe PREFETCHW instruction"},
    {engine::kCpuSha, "\tSHA  \t\tIntel (R) SHA Extensions"},
    {engine::kCpuAvx512f, "\tAVX512F\tAVX-512 Foundation instructions"},
    {engine::kCpuAvx512cd, "\tAVX512CD\tAVX-512 Conflict Detection instructions"},
    {engine::kCpuAvx512er, "\tAVX512ER\tAVX-512 Exponential & Reciprocal instructions"},
    {engine::kCpuAvx512pf, "\tAVX512PF\tAVX-512 Prefetch instructions"},
    {engine::kCpuAvx512bw, "\tAVX512BW\tAVX-512 Byte & Word instructions"},
    {engine::kCpuAvx512dq, "\tAVX512DQ\tAVX-512 DWord & QWord instructions"},
    {engine::kCpuAvx512vl, "\tAVX512VL\tAVX-512 Vector Length extensions"},
    {engine::kCpuCoprocessor, "\tKNC  \t\tIntel(R) Xeon Phi(TM) Coprocessor"},
};

// Measures the text with strlen, so it must be non-null and terminated; FormatReport tests the
// optional version strings before they get here.
brenlo::UTF16String Ascii(char const* text) { return brenlo::utility::AsciiToUTF16(text, std::strlen(text)); }

void Line(brenlo::UTF16StringStream& stream, char const* label, char const* text) {
  stream << Ascii(label) << Ascii(text) << brenlo::endl;
}

}  // namespace

// Start-up registers the report before it initialises the engine, so the queries here do not rely
// on that later step having run.
ReportFacts GatherReportFacts() {
  ReportFacts facts;
  engine::Initialise();
  facts.version = engine::GetLibraryVersion();
  engine::GetCpuFrequencyMhz(&facts.frequency_mhz);
  engine::GetMaxCacheSize(&facts.largest_cache_bytes);
  engine::GetCpuFeatures(&facts.feature_mask, facts.leaf1);
  return facts;
}

// Appends to the stream. A null version drops only the IPP lines; the processor lines are still
// written.
void FormatReport(ReportFacts const& facts, brenlo::UTF16StringStream& stream) {
  if (engine::LibraryVersion const* version = facts.version) {
    // The four bytes copied need not include a terminator; the fifth stays zero and ends the
    // string.
    char code[5] = {};
    std::memcpy(code, version->target_cpu, 4);
    stream << Ascii("IPP Target CPU:  ") << brenlo::utility::UTF8to16(std::string(code), nullptr, nullptr)
           << brenlo::endl;
    if (version->name != nullptr) Line(stream, "IPP Name:  ", version->name);
    // Without a ready-made string the number is put together from its parts: 9, 0, 1 and 5 give
    // 9.0.1.5.
    if (version->version != nullptr) {
      Line(stream, "IPP Version:  ", version->version);
    } else {
      stream << Ascii("IPP Version:  ") << version->major << Ascii(".") << version->minor << Ascii(".")
             << version->major_build << Ascii(".") << version->build << brenlo::endl;
    }
    if (version->build_date != nullptr) Line(stream, "IPP Build Date:  ", version->build_date);
  }

  stream << Ascii("CPU Frequency:  ") << facts.frequency_mhz << Ascii(" MHz") << brenlo::endl;

  // -1 (a processor of another vendor) and 0 (no size found) are not sizes.
  stream << Ascii("Max L2/L3 Cache Size:  ");
  // The test must come before the cast, which would turn -1 into 18446744073709551615.
  if (facts.largest_cache_bytes > 0) {
    stream << brenlo::utility::NumberToMemoryString(static_cast<unsigned long long>(facts.largest_cache_bytes), 2,
                                                    false);
  } else {
    stream << Ascii("unknown");
  }
  stream << brenlo::endl;

  // A 64-bit mask needs at most 16 digits and the terminator, so 24 is enough. Short values are
  // padded to eight digits: 0x1F prints as 0000001F.
  char hex[24];
  std::snprintf(hex, sizeof hex, "%08llX", static_cast<unsigned long long>(facts.feature_mask));
  Line(stream, "CPU Features:  0x", hex);
  for (FeatureLine const& feature : kFeatureLines) {
    if ((facts.feature_mask & feature.mask) != 0) stream << Ascii(feature.text) << brenlo::endl;
  }

  stream << Ascii("CPUID:  ") << brenlo::endl;
  char const* const labels[4] = {"\tEAX:  0x", "\tEBX:  0x", "\tECX:  0x", "\tEDX:  0x"};
  // The labels fix the order expected in leaf1: EAX, EBX, ECX, EDX.
  for (int i = 0; i < 4; ++i) {
    std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(facts.leaf1[i]));
    Line(stream, labels[i], hex);
  }
}

}  // namespace velsig::ipp
