/*
 * Transposes between separate channel arrays and one block of frames, with general loops for a
 * channel count given at run time and fixed loops for two channels.
 */
#include "plain/interleave_plain.h"

namespace plain {

void Interleave(std::size_t channels, std::size_t frames, float const* const* planar, float* interleaved) {
  for (std::size_t i = 0; i < frames; ++i) {
    // Frame i starts at i * channels: with 8 channels, frame 2 of channel 3 lands at index 19.
    for (std::size_t c = 0; c < channels; ++c) interleaved[i * channels + c] = planar[c][i];
  }
}
void Deinterleave(std::size_t channels, std::size_t frames, float const* interleaved, float* const* planar) {
  for (std::size_t i = 0; i < frames; ++i) {
    for (std::size_t c = 0; c < channels; ++c) planar[c][i] = interleaved[i * channels + c];
  }
}
void Interleave2(std::size_t frames, float const* first, float const* second, float* interleaved) {
  // The fixed stride of 2 leaves no inner channel loop or pointer table, which makes the loop
  // easier to vectorize.
  for (std::size_t i = 0; i < frames; ++i) {
    interleaved[2 * i] = first[i];
    interleaved[2 * i + 1] = second[i];
  }
}
void Deinterleave2(std::size_t frames, float const* interleaved, float* first, float* second) {
  for (std::size_t i = 0; i < frames; ++i) {
    first[i] = interleaved[2 * i];
    second[i] = interleaved[2 * i + 1];
  }
}

}  // namespace plain
