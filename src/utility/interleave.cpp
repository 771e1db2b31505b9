/*
 * Passes interleaving and its reverse to the engine, either for an array of channel pointers or
 * for exactly two channels. The sources move to the front, the counts go in unconverted, and no
 * status comes back.
 */
#include <velsig/utility.h>

#include "engine/interleave.h"

namespace velsig::utility {

void Interleave(unsigned int channels, unsigned int frames, float const* const* planar, float* interleaved) {
  engine::Interleave(planar, channels, frames, interleaved);
}
// For 3 frames, each channel holds 3 floats and interleaved holds 6.
void Interleave(unsigned int frames, float const* first, float const* second, float* interleaved) {
  engine::Interleave(first, second, frames, interleaved);
}
void Deinterleave(unsigned int channels, unsigned int frames, float const* interleaved, float* const* planar) {
  engine::Deinterleave(interleaved, channels, frames, planar);
}
void Deinterleave(unsigned int frames, float const* interleaved, float* first, float* second) {
  engine::Deinterleave(interleaved, frames, first, second);
}

}  // namespace velsig::utility
