#pragma once
// The host's UTF-16 text: a string of 16-bit code units in small-block memory, a stream that
// builds one, and the conversions into it.

#include <brenlo/export.h>
#include <brenlo/small_block_allocator.h>

#include <string>

namespace brenlo {

using UTF16String =
    std::basic_string<char16_t, std::char_traits<char16_t>, utility::SmallBlockAllocator::StlAllocator<char16_t>>;

// A text stream of UTF-16 code units: accepts UTF-16 strings, `int` in decimal and manipulators.
class BRENLO_API UTF16StringStream {
 public:
  using Manipulator = UTF16StringStream& (*)(UTF16StringStream&);

  UTF16StringStream();
  ~UTF16StringStream();
  UTF16StringStream(UTF16StringStream const&) = delete;
  UTF16StringStream& operator=(UTF16StringStream const&) = delete;

  UTF16StringStream& operator<<(UTF16String const& text);
  UTF16StringStream& operator<<(char16_t const* text);
  UTF16StringStream& operator<<(int value);
  UTF16StringStream& operator<<(Manipulator manipulator) { return manipulator(*this); }

  // Everything written so far.
  UTF16String str() const;
  // Hands written text on; the stream keeps everything in memory, so there is nothing to do.
  void flush() {}

 private:
  UTF16String text_;
};

// Line end of the host's texts: "\r\n", then a flush.
BRENLO_API UTF16StringStream& endl(UTF16StringStream& stream);

namespace utility {

enum class UnicodeErrorCode { kNone = 0, kInvalidSequence, kTruncatedSequence };

// One code unit per byte; `length` bytes are read.
BRENLO_API UTF16String AsciiToUTF16(char const* text, unsigned long long length);

// Decodes UTF-8. An invalid or truncated sequence becomes U+FFFD; the first problem is reported
// through `error` and its byte offset through `position` where those are not null.
BRENLO_API UTF16String UTF8to16(std::string const& text, UnicodeErrorCode* error, unsigned long long* position);

// A readable memory amount: "512 bytes", "32 KiB", "1.5 MiB". Up to `decimals` fractional digits
// are shown (trailing zeros dropped, the last digit truncated); `decimalUnits` selects powers of
// 1000 with kB, MB, ... instead of powers of 1024 with KiB, MiB, ...
BRENLO_API UTF16String NumberToMemoryString(unsigned long long value, unsigned long long decimals, bool decimalUnits);

}  // namespace utility
}  // namespace brenlo
