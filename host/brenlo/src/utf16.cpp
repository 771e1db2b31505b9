/*
 * Builds UTF-16 text in memory and converts bytes, UTF-8 and memory amounts into it. The stream
 * appends what it is given to one string, which str() copies out. UTF8to16 handles one sequence
 * per loop pass and puts U+FFFD in place of bad input. NumberToMemoryString composes plain ASCII
 * first and widens it through AsciiToUTF16.
 */
#include <brenlo/utf16.h>

#include <cstdio>

namespace brenlo {

UTF16StringStream::UTF16StringStream() = default;
UTF16StringStream::~UTF16StringStream() = default;

UTF16StringStream& UTF16StringStream::operator<<(UTF16String const& text) {
  text_ += text;
  return *this;
}

UTF16StringStream& UTF16StringStream::operator<<(char16_t const* text) {
  if (text != nullptr) text_ += text;
  return *this;
}

UTF16StringStream& UTF16StringStream::operator<<(int value) {
  // Room for the longest 32-bit value, "-2147483648", and its terminator.
  char digits[16];
  int const length = std::snprintf(digits, sizeof digits, "%d", value);
  for (int i = 0; i < length; ++i) text_.push_back(static_cast<char16_t>(digits[i]));
  return *this;
}

UTF16String UTF16StringStream::str() const { return text_; }

UTF16StringStream& endl(UTF16StringStream& stream) {
  stream << u"\r\n";
  stream.flush();
  return stream;
}

namespace utility {

UTF16String AsciiToUTF16(char const* text, unsigned long long length) {
  UTF16String result;
  if (text == nullptr) return result;
  result.reserve(static_cast<std::size_t>(length));
  for (unsigned long long i = 0; i < length; ++i) {
    // Going through unsigned char keeps byte 0xE9 at 0x00E9; a signed char would extend it to
    // 0xFFE9.
    result.push_back(static_cast<char16_t>(static_cast<unsigned char>(text[i])));
  }
  return result;
}

UTF16String UTF8to16(std::string const& text, UnicodeErrorCode* error, unsigned long long* position) {
  UTF16String result;
  result.reserve(text.size());
  UnicodeErrorCode first_error = UnicodeErrorCode::kNone;
  unsigned long long first_position = 0;
  // Each problem adds a U+FFFD, but only the first sets the reported code and offset.
  auto fail = [&](UnicodeErrorCode code, std::size_t at) {
    if (first_error == UnicodeErrorCode::kNone) {
      first_error = code;
      first_position = at;
    }
    result.push_back(u'\uFFFD');
  };

  std::size_t i = 0;
  while (i < text.size()) {
    auto const lead = static_cast<unsigned char>(text[i]);
    std::size_t extra;
    char32_t code;
    // Lowest code point that needs this sequence length. Anything below it is an overlong form: C0
    // 80 decodes to 0, under 0x80.
    char32_t smallest;
    if (lead < 0x80) {
      result.push_back(lead);
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, code = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, code = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, code = lead & 0x07, smallest = 0x10000;
    } else {
      fail(UnicodeErrorCode::kInvalidSequence, i);
      ++i;
      continue;
    }
    // Fewer bytes remain than the lead byte announces, so one U+FFFD stands for the whole tail and
    // decoding ends.
    if (i + extra >= text.size()) {
      fail(UnicodeErrorCode::kTruncatedSequence, i);
      break;
    }
    bool valid = true;
    for (std::size_t k = 1; k <= extra; ++k) {
      auto const next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      code = (code << 6) | (next & 0x3F);
    }
    if (!valid || code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      fail(UnicodeErrorCode::kInvalidSequence, i);
      // Only the lead byte is skipped; the bytes after it are decoded afresh, so C0 80 gives two
      // U+FFFD.
      ++i;
      continue;
    }
    if (code >= 0x10000) {
      // Splits into a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give
      // D83D and lower ten bits 0x200 give DE00.
      code -= 0x10000;
      result.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      result.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      result.push_back(static_cast<char16_t>(code));
    }
    i += extra + 1;
  }
  if (error != nullptr) *error = first_error;
  if (position != nullptr) *position = first_position;
  return result;
}

UTF16String NumberToMemoryString(unsigned long long value, unsigned long long decimals, bool decimalUnits) {
  static char const* const kBinaryUnits[] = {"bytes", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  static char const* const kDecimalUnits[] = {"bytes", "kB", "MB", "GB", "TB", "PB", "EB"};
  unsigned long long const base = decimalUnits ? 1000 : 1024;
  char const* const* units = decimalUnits ? kDecimalUnits : kBinaryUnits;

  int unit = 0;
  unsigned long long divisor = 1;
  // 6 is the last index of the unit tables, and the divisor there, at most 2^60, still fits in 64
  // bits.
  while (unit < 6 && value / divisor >= base) {
    divisor *= base;
    ++unit;
  }
  unsigned long long const whole = value / divisor;
  unsigned long long remainder = value % divisor;

  std::string text = std::to_string(whole);
  if (unit > 0 && decimals > 0) {
    std::string fraction;
    // Digits of remainder / divisor, truncated; done digit by digit so nothing overflows.
    for (unsigned long long d = 0; d < decimals && d < 6; ++d) {
      // For 1536 in binary units the remainder is 512: 5120 / 1024 gives digit 5 and leaves 0, so
      // the text becomes "1.5 KiB". The loop yields at most six digits, whatever `decimals` asks
      // for.
      unsigned long long const digit = static_cast<unsigned long long>(
          static_cast<unsigned __int128>(remainder) * 10 / divisor);
      remainder = static_cast<unsigned long long>(static_cast<unsigned __int128>(remainder) * 10 % divisor);
      fraction.push_back(static_cast<char>('0' + digit));
    }
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (!fraction.empty()) text += "." + fraction;
  }
  text += " ";
  // The singular is for exactly one byte; 1024 also has whole == 1 but reads "1 KiB".
  text += (unit == 0 && whole == 1) ? "byte" : units[unit];
  return AsciiToUTF16(text.data(), text.size());
}

}  // namespace utility
}  // namespace brenlo
