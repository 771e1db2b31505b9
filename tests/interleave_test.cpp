/*
 * Checks the conversion between separate channels and one frame-major block in both directions,
 * through the call that takes an array of channel pointers and the one that takes two channels
 * directly. The main tests build channel data, derive the expected order with a plain loop,
 * interleave into a guarded buffer and then feed that result back through the inverse, which must
 * return the original channels. Samples are compared as bytes, because the data contain values for
 * which floating-point equality is the wrong test. The remaining tests cover calls that must write
 * nothing: no frames, no channels, null blocks and huge counts.
 */
#include <velsig/utility.h>

#include "engine/stream.h"
#include "support/guarded_buffer.h"
#include "support/random_data.h"
#include "support/refusals.h"
#include "support/streaming.h"
#include "support/variants.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace velsig {
namespace {

using testing::ForEachVariant;
using testing::GuardedBuffer;
using testing::SameBits;

// Guarded channel blocks, each at its own misalignment.
class Planar {
 public:
  // Channel c starts misalign + c * spread bytes past a 64-byte boundary (modulo 64).
  Planar(std::size_t channels, std::size_t frames, std::size_t misalign, std::size_t spread = 4) {
    for (std::size_t c = 0; c < channels; ++c) {
      // The offset wraps at 64: with misalign 60 and spread 4, channel 0 starts 60 bytes past a
      // boundary and channel 1 starts on one.
      blocks_.push_back(std::make_unique<GuardedBuffer<float>>(frames, (misalign + spread * c) % 64));
      pointers_.push_back(blocks_.back()->data());
    }
  }
  // Gives the same pointer array as destinations(), but read-only down to the samples. Both stay
  // valid only as long as this object lives.
  float const* const* sources() const { return pointers_.data(); }
  float* const* destinations() { return pointers_.data(); }
  GuardedBuffer<float>& operator[](std::size_t c) { return *blocks_[c]; }
  bool GuardsIntact() const {
    for (auto const& b : blocks_) {
      if (!b->GuardsIntact()) return false;
    }
    return true;
  }

 private:
  // Held through unique_ptr so that growing the vector moves only the owners; the addresses kept
  // in pointers_ stay valid.
  std::vector<std::unique_ptr<GuardedBuffer<float>>> blocks_;
  // Entry c points to the samples of blocks_[c] and owns nothing.
  std::vector<float*> pointers_;
};

TEST(Interleaving, ThreeChannelsOfTwoFrames) {
  float const a[2] = {1, 2}, b[2] = {3, 4}, c[2] = {5, 6};
  float const* const planar[3] = {a, b, c};
  float interleaved[6] = {};
  utility::Interleave(3, 2, planar, interleaved);
  // Frame 0 takes the first sample of each channel, 1, 3, 5, and frame 1 the second, 2, 4, 6.
  float const expected[6] = {1, 3, 5, 2, 4, 6};
  EXPECT_EQ(std::memcmp(interleaved, expected, sizeof expected), 0);
  float x[2] = {}, y[2] = {}, z[2] = {};
  float* const back[3] = {x, y, z};
  utility::Deinterleave(3, 2, interleaved, back);
  EXPECT_EQ(std::memcmp(x, a, sizeof a), 0);
  EXPECT_EQ(std::memcmp(y, b, sizeof b), 0);
  EXPECT_EQ(std::memcmp(z, c, sizeof c), 0);
}

// Frame-major, as written down.
std::vector<float> ReferenceInterleaved(std::vector<std::vector<float>> const& channels, std::size_t frames) {
  std::vector<float> out;
  out.reserve(frames * channels.size());
  // Sample i of channel c ends up at index i * channels + c. Channels {1, 2} and {3, 4} become 1,
  // 3, 2, 4. Each channel must hold at least `frames` samples.
  for (std::size_t i = 0; i < frames; ++i) {
    for (auto const& ch : channels) out.push_back(ch[i]);
  }
  return out;
}

// Compares bytes because a NaN is not equal to itself, while -0.0 equals 0.0; operator== would
// reject correct copies and accept a lost sign.
bool SameSamples(float const* a, float const* b, std::size_t n) { return std::memcmp(a, b, n * sizeof(float)) == 0; }

// Every variant against the reference, for the specialised channel counts and others, at frame
// counts that cover every vector body and tail, misaligned; the samples include signalling NaNs,
// payloads, -0.0 and subnormals, which must arrive bit for bit.
TEST(Interleaving, EveryVariantMovesEverySampleExactly) {
  std::size_t const channel_counts[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 12};
  ForEachVariant([&](int64_t) {
    for (std::size_t channels : channel_counts) {
      bool const fast = channels == 2 || channels == 4 || channels == 6 || channels == 8;
      // Channel counts 2, 4, 6 and 8 run through every frame count up to 49. The others do so up
      // to 9 and then go on in steps of 4, as 13, 17 and so on to 49, to limit the run time.
      for (std::size_t frames = 1; frames <= 49; frames += (fast || frames < 9) ? 1 : 4) {
        SCOPED_TRACE(::testing::Message() << channels << " channels, " << frames << " frames");
        std::vector<std::vector<float>> data;
        for (std::size_t c = 0; c < channels; ++c) {
          // The channel number is part of the seed, so the channels of one case differ and swapped
          // channels would be noticed.
          data.push_back(
              testing::RandomWithSpecials<float>(frames, static_cast<uint32_t>(100 * channels + c + frames)));
        }
        std::vector<float> const expected = ReferenceInterleaved(data, frames);
        // A multiple of 4 bytes, from 0 to 16, so the floats themselves stay naturally aligned
        // while the vectors may not.
        std::size_t const misalign = 4 * (frames % 5);

        Planar planar(channels, frames, misalign);
        for (std::size_t c = 0; c < channels; ++c)
          std::memcpy(planar[c].data(), data[c].data(), frames * sizeof(float));
        // Usually a different offset from the channels: 16 bytes there become 48 here.
        GuardedBuffer<float> interleaved(frames * channels, (misalign * 3) % 64);
        utility::Interleave(static_cast<unsigned>(channels), static_cast<unsigned>(frames), planar.sources(),
                            interleaved.data());
        // An ASSERT leaves only the enclosing lambda, so after a failure the remaining cases of
        // this variant are skipped.
        ASSERT_TRUE(interleaved.GuardsIntact());
        ASSERT_TRUE(SameSamples(interleaved.data(), expected.data(), expected.size()));

        // The way back starts from the block just verified against the reference, and its channels
        // are offset 8 bytes further than the sources were.
        Planar back(channels, frames, misalign + 8);
        utility::Deinterleave(static_cast<unsigned>(channels), static_cast<unsigned>(frames), interleaved.data(),
                              back.destinations());
        ASSERT_TRUE(back.GuardsIntact());
        for (std::size_t c = 0; c < channels; ++c)
          ASSERT_TRUE(SameSamples(back[c].data(), data[c].data(), frames)) << c;

        // The overloads for two channels must produce the same layout as the pointer array, so
        // they are held to the same expected data.
        if (channels == 2) {
          GuardedBuffer<float> pairwise(2 * frames, misalign);
          utility::Interleave(static_cast<unsigned>(frames), planar[0].data(), planar[1].data(), pairwise.data());
          ASSERT_TRUE(pairwise.GuardsIntact());
          ASSERT_TRUE(SameSamples(pairwise.data(), expected.data(), expected.size()));
          GuardedBuffer<float> first(frames, 4), second(frames, 12);
          utility::Deinterleave(static_cast<unsigned>(frames), pairwise.data(), first.data(), second.data());
          ASSERT_TRUE(first.GuardsIntact() && second.GuardsIntact());
          ASSERT_TRUE(SameSamples(first.data(), data[0].data(), frames));
          ASSERT_TRUE(SameSamples(second.data(), data[1].data(), frames));
        }
      }
    }
  });
}

// Long blocks, and interleaved blocks of the streaming size or more, which stream (the size
// lowered so that small blocks reach it): the interleaved block and the channels (all at one
// misalignment) start off the vector alignment.
TEST(Interleaving, LongBlocksAndStreamingBlocks) {
  testing::StreamingFrom const streaming(16384);
  // Read after the threshold is lowered, since the frame counts below derive from it. The added
  // frames make up for the integer division: if the result is 4096 samples, six channels get 4096
  // / 6 + 11 = 693 frames, or 4158 samples.
  std::size_t const streaming_samples = engine::StreamBytes() / sizeof(float);
  struct Case {
    std::size_t channels, frames;
  } const cases[] = {{8, 1029},
                     {8, streaming_samples / 8 + 5},
                     {2, streaming_samples / 2 + 3},
                     {4, streaming_samples / 4 + 1},
                     {6, streaming_samples / 6 + 11}};
  std::vector<float> const specials = testing::SpecialValues<float>();
  for (Case const& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.channels << " channels, " << k.frames << " frames");
    std::vector<std::vector<float>> data(k.channels, std::vector<float>(k.frames));
    for (std::size_t c = 0; c < k.channels; ++c) {
      for (std::size_t i = 0; i < k.frames; ++i) {
        // i * 8 + c is different for every position, since c is below 8, so a misplaced sample
        // cannot pass unnoticed. Special values lie on diagonals 61 apart: channel 0 has them at
        // frames 0, 61 and 122, channel 1 at 60 and 121, and i / 61 steps through the list.
        data[c][i] = (i + c) % 61 == 0 ? specials[(i / 61) % specials.size()] : static_cast<float>(i * 8 + c);
      }
    }
    std::vector<float> const expected = ReferenceInterleaved(data, k.frames);
    ForEachVariant([&](int64_t) {
      // With the default spread, the channels start at 4, 8, 12 bytes and so on, each at a
      // different offset.
      Planar planar(k.channels, k.frames, 4);
      for (std::size_t c = 0; c < k.channels; ++c)
        std::memcpy(planar[c].data(), data[c].data(), k.frames * sizeof(float));
      GuardedBuffer<float> interleaved(k.channels * k.frames, 8);
      utility::Interleave(static_cast<unsigned>(k.channels), static_cast<unsigned>(k.frames), planar.sources(),
                          interleaved.data());
      EXPECT_TRUE(interleaved.GuardsIntact());
      EXPECT_TRUE(SameSamples(interleaved.data(), expected.data(), expected.size()));
      // A spread of 0 puts every channel 20 bytes past a boundary, so the same 11 floats lead each
      // of them up to the next one.
      Planar back(k.channels, k.frames, 20, 0);
      utility::Deinterleave(static_cast<unsigned>(k.channels), static_cast<unsigned>(k.frames), interleaved.data(),
                            back.destinations());
      EXPECT_TRUE(back.GuardsIntact());
      for (std::size_t c = 0; c < k.channels; ++c)
        EXPECT_TRUE(SameSamples(back[c].data(), data[c].data(), k.frames)) << c;
      if (k.channels == 2) {
        // Here both channels sit at 36 bytes, 7 floats before the next boundary.
        Planar pair(2, k.frames, 36, 0);
        utility::Deinterleave(static_cast<unsigned>(k.frames), interleaved.data(), pair[0].data(), pair[1].data());
        EXPECT_TRUE(pair.GuardsIntact());
        EXPECT_TRUE(SameSamples(pair[0].data(), data[0].data(), k.frames) &&
                    SameSamples(pair[1].data(), data[1].data(), k.frames));
      }
    });
  }
}

// With no frames the pointer array is not even read: an address that cannot be read stands in
// for it.
TEST(Interleaving, NoFramesReadsNoPointerArray) {
  // The channel count passed below is 4, not 0, so the frame count alone has to keep the call from
  // touching the array.
  auto const* unreadable = reinterpret_cast<float const* const*>(uintptr_t{16});
  auto* const unwritable = reinterpret_cast<float* const*>(uintptr_t{16});
  GuardedBuffer<float> interleaved(64);
  utility::Interleave(4, 0, unreadable, interleaved.data());
  EXPECT_TRUE(interleaved.Untouched());
  // In this direction the array holds the destinations, and it must remain unread just the same.
  utility::Deinterleave(4, 0, interleaved.data(), unwritable);
}

// The counts are frames. A null block anywhere refuses the whole call, whatever the counts, before
// anything is written; with no channels nothing is read or written; with no frames nothing is
// written.
std::vector<testing::Refusal> Refusals() {
  using testing::As;
  // These counts must be refused or harmless whenever a block is missing. One ordinary count is
  // among them, so that the null block and not the size is what stops the call.
  std::vector<unsigned int> any_frames = testing::HugeCounts();
  any_frames.push_back(testing::kAcceptedCount);
  std::vector<unsigned int> some_frames = any_frames;
  // A single frame is added for the rows without channels, where no number of frames may lead to a
  // write.
  some_frames.push_back(1u);
  std::vector<unsigned int> const no_frames = {0u};
  // Rows that supply every block list zero frames first, because an ordinary count with all blocks
  // present would be a valid call and would write. The rows without a pointer array or without
  // channels can take the larger counts directly.
  return {
      {"Interleave(3 channels)", 4,
       [](unsigned n, void* const* p) {
         // The array is rebuilt from p on each call, so a null put into any entry of p arrives as
         // a null channel or a null interleaved block.
         float const* const planar[] = {As<float>(p[0]), As<float>(p[1]), As<float>(p[2])};
         utility::Interleave(3, n, planar, As<float>(p[3]));
       },
       0.0, ~0u, no_frames, any_frames},
      {"Deinterleave(3 channels)", 4,
       [](unsigned n, void* const* p) {
         // The interleaved source comes first here, so the channels are entries 1 to 3.
         float* const planar[] = {As<float>(p[1]), As<float>(p[2]), As<float>(p[3])};
         utility::Deinterleave(3, n, As<float>(p[0]), planar);
       },
       0.0, ~0u, no_frames, any_frames},
      {"Interleave(no pointer array)", 1,
       [](unsigned n, void* const* p) { utility::Interleave(3, n, nullptr, As<float>(p[0])); }, 0.0, ~0u, any_frames},
      {"Deinterleave(no pointer array)", 1,
       [](unsigned n, void* const* p) { utility::Deinterleave(3, n, As<float>(p[0]), nullptr); }, 0.0, ~0u, any_frames},
      {"Interleave(no channels)", 1,
       [](unsigned n, void* const* p) { utility::Interleave(0, n, nullptr, As<float>(p[0])); }, 0.0, ~0u,
       some_frames},
      {"Deinterleave(no channels)", 1,
       [](unsigned n, void* const* p) { utility::Deinterleave(0, n, As<float>(p[0]), nullptr); }, 0.0, ~0u,
       some_frames},
      {"Interleave(pair)", 3,
       [](unsigned n, void* const* p) { utility::Interleave(n, As<float>(p[0]), As<float>(p[1]), As<float>(p[2])); },
       0.0, ~0u, no_frames, any_frames},
      {"Deinterleave(pair)", 3,
       [](unsigned n, void* const* p) { utility::Deinterleave(n, As<float>(p[0]), As<float>(p[1]), As<float>(p[2])); },
       0.0, ~0u, no_frames, any_frames},
  };
}

TEST(Interleaving, RefusedCallsWriteNothing) { testing::ExpectRefusals(Refusals()); }

}  // namespace
}  // namespace velsig
