// Fuzz target: random sequences of calls on the library's states, with random arguments, valid
// and not. Up to four states live at once; each step makes one (its Init, with an order or
// parameters the input chooses, refused ones among them), frees one, or makes a call on one.
// Every call runs on a variant the input chooses and is checked: a refused call leaves its
// outputs as they were, any other agrees with the same call on the portable variant (within the
// rounding of a transform, whose variants group its arithmetic differently) and writes nothing
// else, and no call touches memory outside its buffers (AddressSanitizer: every buffer ends where
// its data ends).
//
// A family of states joins with a subclass of State (its Init in the constructor, its Free in the
// destructor, its calls in Step) and a line in kFamilies.

#include "fuzz.h"

#include "support/fft_harness.h"

#include "engine/fft/fft.h"
#include "transform/fft_state.h"

#include <velsig/transform.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace velsig::fuzz {
namespace {

class State {
 public:
  virtual ~State() = default;
  virtual void Step(Input& in) = 0;
};
using MakeState = std::unique_ptr<State> (*)(Input& in);

// A null state given to a transform or to FFTGetBufSize, a null size pointer and a null
// out-pointer given to FFTInit are not refused yet: the generator keeps them out until they are.
constexpr bool kNullStateArguments = false;

// ---- FFT states -----------------------------------------------------------------------------

// The largest order the fuzzer sets up: larger plans only take longer.
constexpr unsigned kLargestOrder = 12;

template <typename T>
double Rms(std::vector<T> const& v) {
  double sum = 0;
  for (T x : v) sum += static_cast<double>(x) * x;
  return v.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(v.size()));
}

template <typename T>
double LargestDifference(std::vector<T> const& a, std::vector<T> const& b) {
  double largest = 0;
  for (std::size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::fabs(static_cast<double>(a[i]) - b[i]));
  return largest;
}

template <class S>
class FftState final : public State {
  using K = testing::fft::KindOf<S>;
  using T = typename K::T;

 public:
  explicit FftState(Input& in) {
    order_ = in.Below(kLargestOrder + 1);
    ready_ = !in.OneIn(8);
    if (!ready_) {
      // Orders the engine refuses: just above the kind's largest, up to 30, then 31 and beyond.
      unsigned const first = static_cast<unsigned>(engine::fft::MaxOrder(S::kKind)) + 1;
      static constexpr unsigned kBeyond[] = {31, 32, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
      unsigned const order = in.Below(2) == 0 && first <= 30 ? first + in.Below(31 - first)
                                                             : kBeyond[in.Below(std::size(kBeyond))];
      FFTInit(&state_, order);
      order_ = in.Below(5);  // the buffers a caller might pass to it
    } else {
      FFTInit(&state_, order_);
    }
    Require(state_ != nullptr, "FFTInit stores a state");
    FFTGetBufSize(state_, &work_size_);
    Require(ready_ || work_size_ == 0, "a refused order needs no work buffer");
  }
  ~FftState() override { FFTFree(state_); }

  void Step(Input& in) override {
    if (in.OneIn(8)) {
      unsigned size = 12345;
      FFTGetBufSize(state_, &size);
      Require(size == work_size_, "FFTGetBufSize answers the same every time");
      if constexpr (kNullStateArguments) NullStateArguments();
      return;
    }
    Transform(in);
  }

 private:
  std::size_t n() const { return std::size_t{1} << order_; }

  // The elements of the first (or only) array of the source and of the destination.
  std::size_t SourceSize(bool inverse) const {
    return K::kDeinterleaved ? n() : (K::kReal ? (inverse ? n() + 2 : n()) : 2 * n());
  }
  std::size_t DestinationSize(bool inverse) const {
    return K::kDeinterleaved ? n() : (K::kReal ? (inverse ? n() : n() + 2) : 2 * n());
  }
  // The elements a transform writes: the real forward of one point writes two.
  std::size_t Written(bool inverse) const {
    return K::kReal && !inverse && n() == 1 ? 2 : DestinationSize(inverse);
  }

  // The work buffer of a call: exactly the size asked for, at an alignment the input chooses.
  struct Work {
    std::vector<unsigned char> storage;
    unsigned char* data = nullptr;
  };
  Work MakeWork(std::size_t skew) const {
    Work work;
    work.storage.resize(skew + work_size_);
    work.data = work_size_ == 0 ? nullptr : work.storage.data() + skew;
    return work;
  }

  void Transform(Input& in) {
    bool const inverse = in.Below(2) == 1;
    bool const in_place = in.OneIn(3);
    bool const null_work = in.OneIn(8);
    // 1 + which data pointer is null (source, destination, and for deinterleaved data the
    // imaginary parts), or 0.
    uint32_t const null_data = in.OneIn(16) ? 1 + in.Below(K::kDeinterleaved ? 4 : 2) : 0;
    std::size_t const skew = in.Below(64);
    int64_t const target = ChooseVariant(in);

    // In place, one array of each pair holds the source and then the destination.
    std::size_t const size = in_place ? std::max(SourceSize(inverse), DestinationSize(inverse)) : 0;
    std::vector<T> src_a(in_place ? size : SourceSize(inverse)), src_b(K::kDeinterleaved ? n() : 0);
    Fill(in, src_a.data(), SourceSize(inverse), true);
    Fill(in, src_b.data(), src_b.size(), true);
    std::vector<T> before_a(DestinationSize(inverse)), before_b(src_b.size());
    Fill(in, before_a.data(), before_a.size());
    Fill(in, before_b.data(), before_b.size());

    // The portable variant, out of place, with its own work buffer.
    Use(PortableVariant());
    std::vector<T> expected_a = before_a, expected_b = before_b;
    Work work = MakeWork(0);
    testing::fft::Transform(state_, inverse, src_a.data(), src_b.data(), expected_a.data(), expected_b.data(), work.data);

    // The chosen variant, in the chosen form.
    Use(target);
    std::vector<T> a = in_place ? src_a : before_a, b = in_place ? src_b : before_b;
    Work chosen_work = MakeWork(skew);
    auto const pointer = [&](std::vector<T>& v, uint32_t which) { return null_data == which || v.empty() ? nullptr : v.data(); };
    T const* const from_a = in_place ? a.data() : src_a.data();
    T const* const from_b = in_place ? b.data() : src_b.data();
    testing::fft::Transform(state_, inverse, null_data == 1 ? nullptr : from_a,
                            null_data == 3 || src_b.empty() ? nullptr : from_b, pointer(a, 2), pointer(b, 4),
                            null_work ? nullptr : chosen_work.data);

    bool const refused = !ready_ || null_data != 0 || (null_work && work_size_ != 0);
    std::vector<T> const& unchanged_a = in_place ? src_a : before_a;
    std::vector<T> const& unchanged_b = in_place ? src_b : before_b;
    if (refused) {
      Require(SameBits(a, unchanged_a) && SameBits(b, unchanged_b), "a refused transform writes nothing");
      return;
    }
    // Out of place the whole destination is compared, what the transform leaves alone included.
    if (!in_place) {
      Require(std::memcmp(expected_a.data() + Written(inverse), a.data() + Written(inverse),
                          (a.size() - Written(inverse)) * sizeof(T)) == 0,
              "a transform writes nothing past its output");
    }
    // The variants group the same arithmetic differently: each output lies within the rounding of
    // the transform, at the scale of the whole result.
    expected_a.resize(Written(inverse));
    a.resize(Written(inverse));
    double const scale = std::max(Rms(expected_a), Rms(expected_b));
    double const allowed = 4.0 * (order_ + 1) * std::numeric_limits<T>::epsilon() * scale;
    double const off = std::max(LargestDifference(expected_a, a), LargestDifference(expected_b, b));
    Require(off <= allowed, "every variant and form transforms as the portable variant does out of place");
  }

  // The arguments the binding does not refuse yet (kNullStateArguments).
  void NullStateArguments() {
    std::vector<T> src(SourceSize(false) + 2 * n()), dst(src.size());
    std::vector<T> const before = dst;
    testing::fft::Transform(static_cast<S*>(nullptr), false, src.data(), src.data() + n(), dst.data(),
                            dst.data() + n(), nullptr);
    Require(SameBits(dst, before), "a transform without a state writes nothing");
    unsigned size = 12345;
    FFTGetBufSize(static_cast<S const*>(nullptr), &size);
    Require(size == 12345, "FFTGetBufSize without a state writes nothing");
    FFTGetBufSize(state_, nullptr);
    FFTInit(static_cast<S**>(nullptr), order_);
  }

  S* state_ = nullptr;
  unsigned order_ = 0;
  bool ready_ = true;
  unsigned work_size_ = 0;
};

template <class S>
std::unique_ptr<State> MakeFft(Input& in) {
  return std::make_unique<FftState<S>>(in);
}

// ---- The families ---------------------------------------------------------------------------

MakeState const kFamilies[] = {
    &MakeFft<transform::FFTState_Float>,
    &MakeFft<transform::FFTState_Double>,
    &MakeFft<transform::FFTState_Complex_Float_Interleaved>,
    &MakeFft<transform::FFTState_Complex_Float_Deinterleaved>,
    &MakeFft<transform::FFTState_Complex_Double_Interleaved>,
    &MakeFft<transform::FFTState_Complex_Double_Deinterleaved>,
};

}  // namespace
}  // namespace velsig::fuzz

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size) {
  using namespace velsig::fuzz;
  Input in(data, size);
  std::vector<std::unique_ptr<State>> live;
  for (int step = 0; step < 64 && !in.Exhausted(); ++step) {
    uint32_t const action = in.Below(8);
    if (live.empty() || (action == 0 && live.size() < 4)) {
      live.push_back(kFamilies[in.Below(std::size(kFamilies))](in));
    } else if (action == 1) {
      live.erase(live.begin() + in.Below(static_cast<uint32_t>(live.size())));
    } else {
      live[in.Below(static_cast<uint32_t>(live.size()))]->Step(in);
    }
  }
  return 0;
}
