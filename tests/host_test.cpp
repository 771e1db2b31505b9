// The host stand-ins: their behaviour is what the library and the demo host rely on.
#include <brenlo/debug.h>
#include <brenlo/small_block_allocator.h>
#include <brenlo/utf16.h>
#include <qualtor/registry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Cuts each 16-bit unit to a char, so the copy is exact just for ASCII text, which the expected
// strings here are.
std::string Narrow(brenlo::UTF16String const& text) { return std::string(text.begin(), text.end()); }

TEST(MemoryString, ReadableAmounts) {
  struct Case {
    unsigned long long value;
    char const* text;
  } const cases[] = {
      {0, "0 bytes"},
      {1, "1 byte"},
      {1023, "1023 bytes"},
      {1024, "1 KiB"},
      {1536, "1.5 KiB"},
      {32ull << 20, "32 MiB"},
      {(1ull << 20) + (1ull << 20) / 3, "1.33 MiB"},  // truncated, not rounded
      {(512ull << 10) - 1, "511.99 KiB"},
      {~0ull, "15.99 EiB"},
  };
  // Two is the most decimals shown, not a fixed width: 1536 / 1024 gives "1.5", not "1.50". One
  // byte less than 512 KiB is 511.999 KiB and is cut to 511.99.
  for (Case const& c : cases) EXPECT_EQ(Narrow(brenlo::utility::NumberToMemoryString(c.value, 2, false)), c.text);
  // With true the units step by 1000, so 1500000 is 1.5 MB. With no decimals, as in the next
  // check, 1.5 KiB is cut to 1.
  EXPECT_EQ(Narrow(brenlo::utility::NumberToMemoryString(1500000, 2, true)), "1.5 MB");
  EXPECT_EQ(Narrow(brenlo::utility::NumberToMemoryString(1536, 0, false)), "1 KiB");
}

TEST(Utf16, ConversionsAndStream) {
  EXPECT_EQ(brenlo::utility::AsciiToUTF16("ab\tc", 4), brenlo::UTF16String(u"ab\tc"));
  EXPECT_EQ(brenlo::utility::AsciiToUTF16("abc", 2), brenlo::UTF16String(u"ab"));

  brenlo::utility::UnicodeErrorCode error;
  // Starts at 99 so that the 2 expected below must have been stored by a call.
  unsigned long long position = 99;
  // The two bytes C3 A9 become one unit, the four bytes of U+1F3B5 a surrogate pair.
  EXPECT_EQ(brenlo::utility::UTF8to16("a\xC3\xA9\xF0\x9F\x8E\xB5", &error, &position),
            brenlo::UTF16String(u"a\u00E9\U0001F3B5"));
  EXPECT_EQ(error, brenlo::utility::UnicodeErrorCode::kNone);
  // A bad byte costs one U+FFFD and the text after it is still converted. The position counts from
  // zero.
  EXPECT_EQ(brenlo::utility::UTF8to16("ab\xFFz", &error, &position), brenlo::UTF16String(u"ab\uFFFDz"));
  EXPECT_EQ(error, brenlo::utility::UnicodeErrorCode::kInvalidSequence);
  EXPECT_EQ(position, 2u);
  // E2 opens a three-byte sequence, so an end after two bytes is a truncation, and both bytes
  // share one U+FFFD.
  EXPECT_EQ(brenlo::utility::UTF8to16("x\xE2\x82", &error, &position), brenlo::UTF16String(u"x\uFFFD"));
  EXPECT_EQ(error, brenlo::utility::UnicodeErrorCode::kTruncatedSequence);
  // The overlong form of zero is replaced byte by byte; the error and the position may be null.
  EXPECT_EQ(brenlo::utility::UTF8to16("\xC0\x80", nullptr, nullptr), brenlo::UTF16String(u"\uFFFD\uFFFD"));

  brenlo::UTF16StringStream stream;
  stream << brenlo::UTF16String(u"n=") << -42 << brenlo::endl << 2147483647 << brenlo::endl;
  EXPECT_EQ(stream.str(), brenlo::UTF16String(u"n=-42\r\n2147483647\r\n"));
}

TEST(SmallBlockAllocator, CountsOutstandingBytes) {
  using brenlo::utility::SmallBlockAllocator;
  // The counter is static, so the checks are relative to what is held at this point.
  unsigned long long const before = SmallBlockAllocator::OutstandingBytes();
  void* small = SmallBlockAllocator::Allocate(24);
  void* large = SmallBlockAllocator::Allocate(100000);
  // The sizes count as asked for, without rounding or headers.
  EXPECT_EQ(SmallBlockAllocator::OutstandingBytes(), before + 100024);
  EXPECT_NE(small, large);
  SmallBlockAllocator::Dispose(small, 24);
  SmallBlockAllocator::Dispose(large, 100000);
  // Null is accepted, and its size of 8 must not be subtracted.
  SmallBlockAllocator::Dispose(nullptr, 8);
  EXPECT_EQ(SmallBlockAllocator::OutstandingBytes(), before);
  {
    SmallBlockAllocator::vector<double> v(1000, 1.5);
    v.push_back(2.5);
    // A lower bound, since growing past 1000 elements may reserve more room than the 1001 in use.
    EXPECT_GE(SmallBlockAllocator::OutstandingBytes(), before + 1001 * sizeof(double));
    EXPECT_EQ(v.data()[1000], 2.5);
  }
  EXPECT_EQ(SmallBlockAllocator::OutstandingBytes(), before);
}

TEST(DebugMonitor, EntriesByName) {
  // The callback holds this local by reference, so the entry has to be unregistered before the
  // test returns.
  int calls = 0;
  auto write = [&calls](brenlo::UTF16StringStream& s) {
    ++calls;
    s << u"hello";
  };
  EXPECT_TRUE(brenlo::debug::RegisterDebugMonitorCallback("test.entry", write));
  EXPECT_FALSE(brenlo::debug::RegisterDebugMonitorCallback("test.entry", write));
  EXPECT_FALSE(brenlo::debug::RegisterDebugMonitorCallback("", write));
  auto const names = brenlo::debug::ListDebugMonitorEntries();
  EXPECT_EQ(std::count(names.begin(), names.end(), "test.entry"), 1);
  brenlo::UTF16StringStream stream;
  EXPECT_TRUE(brenlo::debug::WriteDebugMonitorEntry("test.entry", stream));
  EXPECT_EQ(stream.str(), brenlo::UTF16String(u"hello"));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(brenlo::debug::UnregisterDebugMonitorCallback("test.entry"));
  EXPECT_FALSE(brenlo::debug::UnregisterDebugMonitorCallback("test.entry"));
  EXPECT_FALSE(brenlo::debug::WriteDebugMonitorEntry("test.entry", stream));
}

qualtor::TestModule MakeModule() { return qualtor::TestModule{"unit.module", {{"one", {}}}}; }

TEST(TestRegistry, RegistersOncePerName) {
  EXPECT_TRUE(qualtor::RegisterTestModule("unit.module", &MakeModule));
  EXPECT_FALSE(qualtor::RegisterTestModule("unit.module", &MakeModule));
  EXPECT_TRUE(qualtor::IsTestModuleRegistered("unit.module"));
  qualtor::TestModule module;
  // ASSERT, because at(0) below would throw on a module that was not filled in.
  ASSERT_TRUE(qualtor::CreateTestModule("unit.module", module));
  EXPECT_EQ(module.suites.at(0).name, "one");
  EXPECT_FALSE(qualtor::CreateTestModule("no.such.module", module));
}

qualtor::TestModule MakeOtherModule() { return qualtor::TestModule{"other", {}}; }

// Only the factory that registered a name takes it away; afterwards the name is free again.
TEST(TestRegistry, UnregistersOnlyTheFactoryItHolds) {
  ASSERT_TRUE(qualtor::RegisterTestModule("unit.leaving", &MakeModule));
  // None of the three refusals, for another factory, a null factory or a null name, may disturb
  // the entry.
  EXPECT_FALSE(qualtor::UnregisterTestModule("unit.leaving", &MakeOtherModule));
  EXPECT_FALSE(qualtor::UnregisterTestModule("unit.leaving", nullptr));
  EXPECT_FALSE(qualtor::UnregisterTestModule(nullptr, &MakeModule));
  EXPECT_TRUE(qualtor::IsTestModuleRegistered("unit.leaving"));
  EXPECT_TRUE(qualtor::UnregisterTestModule("unit.leaving", &MakeModule));
  EXPECT_FALSE(qualtor::UnregisterTestModule("unit.leaving", &MakeModule));
  EXPECT_FALSE(qualtor::IsTestModuleRegistered("unit.leaving"));
  qualtor::TestModule module;
  EXPECT_FALSE(qualtor::CreateTestModule("unit.leaving", module));
  // Another factory can take the freed name; it is removed again so that the test leaves no entry
  // behind.
  EXPECT_TRUE(qualtor::RegisterTestModule("unit.leaving", &MakeOtherModule));
  EXPECT_TRUE(qualtor::UnregisterTestModule("unit.leaving", &MakeOtherModule));
}

}  // namespace
