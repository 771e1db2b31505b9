/*
 * Checks the text that FormatReport writes for a set of CPU and library facts, and the facts that
 * GatherReportFacts collects. Most tests build a ReportFacts with fixed values through Facts,
 * change what matters, render it with Format and compare the lines that Lines cuts out. Those
 * tests do not depend on the processor they run on. One test skips the narrowing and compares raw
 * bytes, and the last reads the real machine, so it can only check bounds.
 */
#include "ipp/report.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace velsig::ipp {
namespace {

// A code unit outside ASCII becomes '?', so it shows up as a mismatch in the comparison instead of
// being cut down to some other character.
std::string Narrow(brenlo::UTF16String const& text) {
  std::string out;
  for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

std::string Format(ReportFacts const& facts) {
  brenlo::UTF16StringStream stream;
  FormatReport(facts, stream);
  return Narrow(stream.str());
}

// Splits on "\r\n"; fails if the text does not end with one.
std::vector<std::string> Lines(std::string const& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Each step resumes just past the two characters found, so a complete text leaves start equal to
  // its size. For "a\r\nb" the result is {"a"} with start 3 and size 4: the check fails and "b" is
  // not returned. An empty text gives no lines and passes.
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "text after the last line end";
  return lines;
}

engine::LibraryVersion const kFullRecord{9, 0, 3, 51269, {'c', 'o', 'r', 'e'}, "ippCore", "9.0.3 (r51269)",
                                         "Apr  8 2016"};

// Only the pointer to the record is stored, so the record must outlive the formatting. A null
// version is a valid input.
ReportFacts Facts(engine::LibraryVersion const* version, uint64_t mask) {
  ReportFacts facts;
  facts.version = version;
  facts.frequency_mhz = 2450;
  facts.largest_cache_bytes = 32 * 1024 * 1024;
  facts.feature_mask = mask;
  // The four registers, EAX to EDX in index order, cover zero padding, upper-case hex digits, zero
  // and all bits set.
  facts.leaf1[0] = 1;
  facts.leaf1[1] = 0xABCDEF12;
  facts.leaf1[2] = 0;
  facts.leaf1[3] = 0xFFFFFFFF;
  return facts;
}

TEST(Report, FullRecordGivesTheWholeLayout) {
  std::vector<std::string> const expected = {
      "IPP Target CPU:  core",
      "IPP Name:  ippCore",
      "IPP Version:  9.0.3 (r51269)",
      "IPP Build Date:  Apr  8 2016",
      "CPU Frequency:  2450 MHz",
      "Max L2/L3 Cache Size:  32 MiB",
      "CPU Features:  0x0000000F",
      "\tMMX  \t\tIntel Architecture MMX technology supported",
      "\tSSE   \t\tStreaming SIMD Extensions",
      "\tSSE2 \t\tStreaming SIMD Extensions 2",
      "\tSSE3 \t\tStreaming SIMD Extensions 3",
      "CPUID:  ",
      "\tEAX:  0x00000001",
      "\tEBX:  0xABCDEF12",
      "\tECX:  0x00000000",
      "\tEDX:  0xFFFFFFFF",
  };
  // Mask 0xF sets bits 0 to 3, hence the four feature lines.
  EXPECT_EQ(Lines(Format(Facts(&kFullRecord, 0xF))), expected);
}

// The text is UTF-16 in 16-bit code units whatever the platform's wchar_t: its bytes, little-endian,
// are those of the ASCII text with a zero byte after each character, on Linux and Windows alike.
TEST(Report, TextIsTheSameUtf16BytesOnEveryPlatform) {
  brenlo::UTF16StringStream stream;
  FormatReport(Facts(&kFullRecord, 0x3), stream);
  brenlo::UTF16String const text = stream.str();
  std::string const expected_text =
      "IPP Target CPU:  core\r\nIPP Name:  ippCore\r\nIPP Version:  9.0.3 (r51269)\r\n"
      "IPP Build Date:  Apr  8 2016\r\nCPU Frequency:  2450 MHz\r\nMax L2/L3 Cache Size:  32 MiB\r\n"
      "CPU Features:  0x00000003\r\n\tMMX  \t\tIntel Architecture MMX technology supported\r\n"
      "\tSSE   \t\tStreaming SIMD Extensions\r\nCPUID:  \r\n\tEAX:  0x00000001\r\n\tEBX:  0xABCDEF12\r\n"
      "\tECX:  0x00000000\r\n\tEDX:  0xFFFFFFFF\r\n";
  std::vector<unsigned char> expected;
  for (char c : expected_text) expected.insert(expected.end(), {static_cast<unsigned char>(c), 0});
  std::vector<unsigned char> bytes(text.size() * sizeof(char16_t));
  std::memcpy(bytes.data(), text.data(), bytes.size());
  EXPECT_EQ(bytes, expected);
}

TEST(Report, NullVersionTextJoinsTheNumbers) {
  engine::LibraryVersion record = kFullRecord;
  record.version = nullptr;
  record.name = nullptr;
  record.build_date = nullptr;
  // The name and build date lines vanish when their texts are null, which moves the frequency up
  // to index 2.
  std::vector<std::string> const lines = Lines(Format(Facts(&record, 0)));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "IPP Target CPU:  core");
  EXPECT_EQ(lines[1], "IPP Version:  9.0.3.51269");
  EXPECT_EQ(lines[2], "CPU Frequency:  2450 MHz");
}

TEST(Report, TargetCodeStopsAtTheFirstNul) {
  engine::LibraryVersion record = kFullRecord;
  record.target_cpu[0] = 'p';
  record.target_cpu[1] = '8';
  record.target_cpu[2] = '\0';
  record.target_cpu[3] = 'x';
  EXPECT_EQ(Lines(Format(Facts(&record, 0)))[0], "IPP Target CPU:  p8");
}

TEST(Report, NullRecordStartsWithTheFrequency) {
  std::vector<std::string> const lines = Lines(Format(Facts(nullptr, 0)));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "CPU Frequency:  2450 MHz");
  EXPECT_EQ(lines.size(), 8u);  // frequency, cache, features, CPUID and four registers
}

// A mask line has at least eight hex digits and grows for higher bits. Feature lines come in
// rising bit order: 0x04001020 has bits 5, 12 and 26, giving MOVBE, ABR and AVX512VL. Bits without
// a table entry, such as 27 to 30 and 32, add no line.
TEST(Report, FeatureLinesFollowTheSetBits) {
  struct Case {
    uint64_t mask;
    char const* mask_line;
    std::vector<std::string> feature_lines;
  } const cases[] = {
      {0x80000000, "CPU Features:  0x80000000", {"\tKNC  \t\tIntel(R) Xeon Phi(TM) Coprocessor"}},
      {0x78000000, "CPU Features:  0x78000000", {}},  // bits 27 to 30
      {0x100000000ull | 0x200, "CPU Features:  0x100000200", {"\tENABLEDBYOS\tThe operating system supports AVX"}},
      {0x4000000 | 0x1000 | 0x20, "CPU Features:  0x04001020",
       {"\tMOVBE\t\tThe processor supports MOVBE instruction", "\tABR  \t\t(Reserved)",
        "\tAVX512VL\tAVX-512 Vector Length extensions"}},
  };
  for (Case const& c : cases) {
    std::vector<std::string> const lines = Lines(Format(Facts(nullptr, c.mask)));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2], c.mask_line);
    // Cuts off the frequency, cache and mask lines in front and the CPUID heading with its four
    // registers behind.
    std::vector<std::string> const features(lines.begin() + 3, lines.end() - 5);
    EXPECT_EQ(features, c.feature_lines) << c.mask_line;
  }
}

TEST(Report, EveryTableBitHasItsLine) {
  std::vector<std::string> const lines = Lines(Format(Facts(nullptr, 0xFFFFFFFFFFFFFFFFull)));
  EXPECT_EQ(lines[2], "CPU Features:  0xFFFFFFFFFFFFFFFF");
  EXPECT_EQ(lines.size(), 3u + 28u + 5u);  // bits 0 to 26 and 31
  EXPECT_EQ(lines[3], "\tMMX  \t\tIntel Architecture MMX technology supported");
  EXPECT_EQ(lines[3 + 19], "\tSHA  \t\tIntel (R) SHA Extensions");
  // Bits 27 to 30 print nothing, so bit 31 follows bit 26 directly, at position 27.
  EXPECT_EQ(lines[3 + 27], "\tKNC  \t\tIntel(R) Xeon Phi(TM) Coprocessor");
}

TEST(Report, CacheLineReadsUnknownWithoutASize) {
  for (int32_t bytes : {-1, 0}) {
    ReportFacts facts = Facts(nullptr, 0);
    facts.largest_cache_bytes = bytes;
    EXPECT_EQ(Lines(Format(facts))[1], "Max L2/L3 Cache Size:  unknown") << bytes;
  }
  ReportFacts facts = Facts(nullptr, 0);
  // 1536 KiB is one and a half MiB, so a fraction is printed, while the whole 32 MiB elsewhere has
  // no decimals.
  facts.largest_cache_bytes = 1536 * 1024;
  EXPECT_EQ(Lines(Format(facts))[1], "Max L2/L3 Cache Size:  1.5 MiB");
}

TEST(Report, GatheredFactsDescribeThisMachine) {
  ReportFacts const facts = GatherReportFacts();
  ASSERT_NE(facts.version, nullptr);
  EXPECT_GT(facts.frequency_mhz, 100);
  EXPECT_NE(facts.feature_mask & 0x4, 0u);  // every x86-64 processor has SSE2
  EXPECT_NE(facts.leaf1[0], 0u);
}

}  // namespace
}  // namespace velsig::ipp
