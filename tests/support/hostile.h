#pragma once
// Hostile arguments for every export, with every buffer against an inaccessible page, so that a
// read or write past either end faults in any code. A row describes one export (or one state's
// operations); its cases run in a child process per row, under every variant the processor has,
// so that a fault ends only that row, and the parent reports the case that was running.
//
// A row of an export that takes a count first is one line: Of<Signature>("Name", function), with
// a modifier where a pointer is not count elements of its type (Pairs, One), may be null
// (Optional), holds another number of elements for a count (Sized), or where the export serves
// what others refuse (EmptyIsTrue, HugeServed, Unchecked) or reports what it found (Gives). Its cases: the refused counts (0 and HugeCounts()) with nothing written and the
// fixed result, the buffers empty right at a guard page so that even a read faults; a null for
// each pointer in turn and all of them; exact-size buffers of 1 to 3 x the widest vector + 1
// elements, each placed once right after a guard page (aligned) and once right before one (its
// start wherever its size puts it: every offset that a multiple of the element size allows, over
// the lengths). Inputs must come back unchanged, outputs may change only inside their bounds, and
// the room beside each buffer keeps its pattern. Transform rows do the same over orders 0 to 7,
// with the work buffer of exactly the size the state asks for.

#include "engine/dispatch.h"
#include "support/bits.h"
#include "support/guarded_buffer.h"
#include "support/refusals.h"

#include <velsig/transform.h>

#include <gtest/gtest.h>

#include <cxxabi.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace velsig::testing::hostile {

// The widest vector of any variant, in bytes.
constexpr std::size_t kWidestVector = 64;
constexpr int kMaxPointers = 6;

// What a child found, in memory it shares with its parent.
struct Findings {
  char variant[32];
  char current[256];
  unsigned long long cases;
  int failures;
  std::size_t used;
  char text[8192];
};

class Checker {
 public:
  explicit Checker(Findings* findings) : f_(findings) {}

  // Names the case about to run; a fault from here on is reported with this name.
  void Begin(std::string const& what) {
    std::snprintf(f_->current, sizeof f_->current, "%s", what.c_str());
    ++f_->cases;
  }
  void Expect(bool ok, char const* what) {
    if (ok) return;
    if (f_->failures++ >= 20) return;  // the first ones say enough
    int const written = std::snprintf(f_->text + f_->used, sizeof f_->text - f_->used, "  %s, %s: %s\n", f_->variant,
                                      f_->current, what);
    if (written > 0) f_->used = std::min(sizeof f_->text - 1, f_->used + static_cast<std::size_t>(written));
  }

 private:
  Findings* f_;
};

struct Row {
  std::string name;
  std::function<void(Checker&)> run;
};

// One pointer argument.
struct Buffer {
  std::size_t element = 1;  // bytes per element
  bool input = false;       // read only: must come back unchanged
  std::size_t per_count = 1;
  std::size_t extra = 0;  // elements beyond per_count x count
  bool optional = false;  // a null here does not refuse the call
  bool cleared_when_refused = false;  // a refused call stores one zero element here
  // Elements for a count of n where they are not per_count x n + extra (a delay line of n - 1,
  // every third sample, a work buffer the export sizes).
  std::function<std::size_t(std::size_t)> elements;
  std::size_t Bytes(std::size_t n) const { return (elements ? elements(n) : per_count * n + extra) * element; }
};

namespace detail {

template <typename T>
std::string TypeName() {
  int status = 0;
  char* const name = abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status);
  std::string text = status == 0 ? name : typeid(T).name();
  std::free(name);
  return text;
}

inline std::string Hex(unsigned long long v) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", v);
  return text;
}

// One room per pointer, each as large as the longest buffer it will hold.
class Rooms {
 public:
  explicit Rooms(std::vector<std::size_t> const& bytes) {
    for (std::size_t b : bytes) rooms_.push_back(std::make_unique<PageGuardedRoom>(std::max<std::size_t>(b, 1)));
  }
  bool Mapped() const {
    return std::all_of(rooms_.begin(), rooms_.end(), [](auto const& r) { return r->Mapped(); });
  }
  // Each pointer's buffer of bytes[j] placed `where`; null where bit j of `nulls` is set. A buffer
  // of 0 bytes placed at the back points at the guard page itself: any access to it faults.
  std::array<void*, kMaxPointers> Place(std::vector<std::size_t> const& bytes, PageGuardedRoom::Placement where,
                                        unsigned nulls) {
    std::array<void*, kMaxPointers> p{};
    for (std::size_t j = 0; j < rooms_.size(); ++j) {
      unsigned char* const data = rooms_[j]->Place(bytes[j], where);
      p[j] = (nulls >> j & 1) ? nullptr : data;
    }
    return p;
  }
  PageGuardedRoom& operator[](std::size_t j) { return *rooms_[j]; }
  std::size_t size() const { return rooms_.size(); }

 private:
  std::vector<std::unique_ptr<PageGuardedRoom>> rooms_;
};

// After a refused call: nothing written, except the zero a cleared slot receives.
inline void ExpectNothingWritten(Checker& k, std::vector<Buffer> const& buffers, Rooms& rooms,
                                 std::array<void*, kMaxPointers> const& p) {
  for (std::size_t j = 0; j < rooms.size(); ++j) {
    if (p[j] != nullptr && buffers[j].cleared_when_refused) {
      std::size_t const bytes = buffers[j].element;
      std::vector<unsigned char> const zeros(bytes, 0);
      k.Expect(std::memcmp(p[j], zeros.data(), bytes) == 0, "value slot not cleared");
      std::memset(p[j], PageGuardedRoom::kPattern, bytes);
    }
    k.Expect(rooms[j].Untouched(), ("pointer " + std::to_string(j) + " written by a refused call").c_str());
  }
}

// After a served call: inputs unchanged, outputs changed only inside their bounds.
inline void ExpectWithinBounds(Checker& k, std::vector<Buffer> const& buffers, Rooms& rooms,
                               std::array<void*, kMaxPointers> const& p) {
  for (std::size_t j = 0; j < rooms.size(); ++j) {
    if (p[j] == nullptr) {
      k.Expect(rooms[j].Untouched(), ("room of null pointer " + std::to_string(j) + " written").c_str());
    } else if (buffers[j].input) {
      k.Expect(rooms[j].Untouched(), ("input " + std::to_string(j) + " written").c_str());
    } else {
      k.Expect(rooms[j].OutsideIntact(), ("output " + std::to_string(j) + " written out of bounds").c_str());
    }
  }
}

inline bool Refuses(std::vector<Buffer> const& buffers, unsigned nulls) {
  for (std::size_t j = 0; j < buffers.size(); ++j) {
    if ((nulls >> j & 1) && !buffers[j].optional) return true;
  }
  return false;
}

}  // namespace detail

// An export whose first argument is the count (or any call shaped so).
struct Counted {
  std::string name;
  std::vector<Buffer> buffers;
  std::function<double(unsigned int, void* const*)> call;
  double refused = 0.0;  // the fixed result of a refused call
  bool served_checked = false;  // a served call must give `served`
  double served = 0.0;
  bool empty_is_true = false;  // a count of 0 is served, and gives 1
  bool huge_served = false;  // counts of 2^31 and more are served, not refused
  bool unchecked = false;  // the library's own code: it checks only the count 0

  Counted Pairs(int j) && { return std::move(*this).Times(j, 2); }
  Counted Times(int j, std::size_t k) && {
    buffers.at(j).per_count = k;
    return std::move(*this);
  }
  Counted One(int j) && {
    buffers.at(j).per_count = 0;
    buffers.at(j).extra = 1;
    return std::move(*this);
  }
  Counted Optional(int j) && {
    buffers.at(j).optional = true;
    return std::move(*this);
  }
  Counted ClearedWhenRefused(int j) && {
    buffers.at(j).cleared_when_refused = true;
    return std::move(*this);
  }
  Counted Sized(int j, std::function<std::size_t(std::size_t)> elements) && {
    buffers.at(j).elements = std::move(elements);
    return std::move(*this);
  }
  // The results of a refused and of a served call, for calls that report what they found.
  Counted Gives(double when_refused, double when_served) && {
    refused = when_refused;
    served_checked = true;
    served = when_served;
    return std::move(*this);
  }
  Counted EmptyIsTrue() && {
    empty_is_true = true;
    return std::move(*this);
  }
  Counted HugeServed() && {
    huge_served = true;
    return std::move(*this);
  }
  Counted Unchecked() && {
    unchecked = true;
    return std::move(*this);
  }

  operator Row() const {  // NOLINT: the table lists rows of every shape
    return Row{name, [row = *this](Checker& k) { row.Run(k); }};
  }

  void Run(Checker& k) const {
    std::size_t smallest = kWidestVector;
    for (Buffer const& b : buffers) smallest = std::min(smallest, b.element);
    std::size_t const longest = 3 * (kWidestVector / smallest) + 1;
    std::vector<std::size_t> most;
    for (Buffer const& b : buffers) most.push_back(b.Bytes(longest));
    detail::Rooms rooms(most);
    k.Expect(rooms.Mapped(), "no memory for the guarded rooms");
    if (!rooms.Mapped()) return;
    unsigned const all = (1u << buffers.size()) - 1;
    auto const sizes = [&](std::size_t n) {
      std::vector<std::size_t> bytes;
      for (Buffer const& b : buffers) bytes.push_back(b.Bytes(n));
      return bytes;
    };
    auto const one_case = [&](unsigned count, std::size_t n, PageGuardedRoom::Placement where, unsigned nulls) {
      k.Begin("count " + detail::Hex(count) + ", buffers of " + std::to_string(n) +
              (where == PageGuardedRoom::kFront ? " after" : " before") + " a guard page, null pointers " +
              detail::Hex(nulls));
      auto const p = rooms.Place(sizes(n), where, nulls);
      double const result = call(count, p.data());
      bool const refused_count = count == 0 ? !empty_is_true : (count >= 0x80000000u && !huge_served);
      if (refused_count || detail::Refuses(buffers, nulls)) {
        k.Expect(SameBits(result, refused), ("returned " + std::to_string(result) + ", not the fixed result").c_str());
        detail::ExpectNothingWritten(k, buffers, rooms, p);
      } else {
        if (count == 0) k.Expect(result == 1.0, "a count of 0 did not give true");
        if (served_checked) {
          k.Expect(SameBits(result, served), ("returned " + std::to_string(result) + ", not the served result").c_str());
        }
        detail::ExpectWithinBounds(k, buffers, rooms, p);
      }
    };
    std::vector<unsigned int> counts = {0u};
    if (!huge_served && !unchecked) {
      for (unsigned int huge : HugeCounts()) counts.push_back(huge);
    }
    for (auto where : {PageGuardedRoom::kFront, PageGuardedRoom::kBack}) {
      // A refused count touches nothing: at the back the buffers are empty, right at the guard.
      std::size_t const refused_n = where == PageGuardedRoom::kBack ? 0 : 1;
      for (unsigned int count : counts) {
        one_case(count, refused_n, where, 0);
        if (unchecked) continue;
        for (std::size_t j = 0; j < buffers.size(); ++j) one_case(count, refused_n, where, 1u << j);
        if (buffers.size() > 1) one_case(count, refused_n, where, all);
      }
      for (std::size_t n = 1; n <= longest; ++n) one_case(static_cast<unsigned>(n), n, where, 0);
      if (unchecked) continue;
      for (std::size_t n : {std::size_t{1}, longest}) {
        for (std::size_t j = 0; j < buffers.size(); ++j) one_case(static_cast<unsigned>(n), n, where, 1u << j);
        if (buffers.size() > 1) one_case(static_cast<unsigned>(n), n, where, all);
      }
      if (huge_served) {  // only a null pointer refuses a huge count here
        for (std::size_t j = 0; j < buffers.size(); ++j) {
          if (!buffers[j].optional) one_case(0xFFFFFFFFu, refused_n, where, 1u << j);
        }
      }
    }
  }
};

namespace detail {

template <typename A, int K>
A Argument(void* const* p) {
  if constexpr (std::is_pointer_v<A>) {
    return static_cast<A>(p[K]);
  } else {
    return A(1);  // a scalar every export accepts
  }
}

template <typename... A>
constexpr std::array<int, sizeof...(A) + 1> PointerOrdinals() {
  std::array<int, sizeof...(A) + 1> ordinal{};
  int next = 0;
  int i = 0;
  ((ordinal[i++] = std::is_pointer_v<A> ? next++ : -1), ...);
  return ordinal;
}

template <typename Sig>
struct Deduce;

template <typename R, typename... A>
struct Deduce<R(unsigned int, A...)> {
  template <std::size_t... I>
  static R Invoke(R (*f)(unsigned int, A...), unsigned int n, void* const* p, std::index_sequence<I...>) {
    constexpr auto ordinal = PointerOrdinals<A...>();
    return f(n, Argument<A, ordinal[I]>(p)...);
  }
  static Counted Make(std::string name, R (*f)(unsigned int, A...)) {
    Counted row;
    row.name = name + ": " + TypeName<R(unsigned int, A...)>();
    (
        [&] {
          if constexpr (std::is_pointer_v<A>) {
            using T = std::remove_pointer_t<A>;
            Buffer b;
            b.element = sizeof(T);
            b.input = std::is_const_v<T>;
            row.buffers.push_back(b);
          }
        }(),
        ...);
    row.call = [f](unsigned int n, void* const* p) -> double {
      if constexpr (std::is_void_v<R>) {
        Invoke(f, n, p, std::index_sequence_for<A...>{});
        return 0.0;
      } else {
        return static_cast<double>(Invoke(f, n, p, std::index_sequence_for<A...>{}));
      }
    };
    return row;
  }
};

}  // namespace detail

// The row of an export that takes its count first, its buffers deduced from its signature:
// Of<void(unsigned int, float const*, float*)>("Abs", velsig::utility::Abs).
template <typename Sig>
Counted Of(std::string name, Sig* f) {
  return detail::Deduce<Sig>::Make(std::move(name), f);
}

// A row from a call on (count, pointers) and the pointers' buffers, for an export of another
// shape (a pointer array, the count last).
inline Counted Shaped(std::string name, std::vector<Buffer> buffers, std::function<double(unsigned, void* const*)> call) {
  Counted row;
  row.name = std::move(name);
  row.buffers = std::move(buffers);
  row.call = std::move(call);
  return row;
}

template <typename T>
Buffer In(std::size_t per_count = 1) {
  Buffer b;
  b.element = sizeof(T);
  b.input = true;
  b.per_count = per_count;
  return b;
}
template <typename T>
Buffer Out(std::size_t per_count = 1) {
  Buffer b = In<T>(per_count);
  b.input = false;
  return b;
}

// A one-byte stand-in for a state the call holds itself: the call passes its state where the
// stand-in is not null, and null where it is, so that a null state is one more null pointer of
// the row.
inline Buffer Handle() {
  Buffer b = In<unsigned char>(0);
  b.extra = 1;
  return b;
}

// A state made by `make` on its first use, so in the child that runs the row, and kept there for
// the row's cases (the child ends without releasing it).
template <typename S>
class Lazy {
 public:
  explicit Lazy(std::function<S*()> make) : make_(std::move(make)), state_(std::make_shared<S*>(nullptr)) {}
  // The state where the stand-in `handle` is not null, else null.
  S* operator()(void const* handle) const {
    if (handle == nullptr) return nullptr;
    if (*state_ == nullptr) *state_ = make_();
    if (*state_ == nullptr) std::abort();  // without its state the row would test nothing: end it
    return *state_;
  }

 private:
  std::function<S*()> make_;
  std::shared_ptr<S*> state_;
};

// An allocation and its release: refused counts give null, others an aligned block that holds
// every element, and the release takes it and null.
template <typename T>
Row Allocation(std::string name, T* (*allocate)(unsigned int), void (*release)(T*)) {
  return Row{name + ": " + detail::TypeName<T>(), [=](Checker& k) {
               unsigned int const too_many = static_cast<unsigned int>((0x7FFFFFB8u + sizeof(T) - 1) / sizeof(T));
               for (unsigned int count : {0u, too_many, 0x80000000u, 0xC0000000u, 0xFFFFFFFFu}) {
                 k.Begin("count " + detail::Hex(count));
                 T* const block = allocate(count);
                 k.Expect(block == nullptr, "a refused count gave a block");
                 release(block);
               }
               for (unsigned int count = 1; count <= 3 * kWidestVector / sizeof(T) + 1; ++count) {
                 k.Begin("count " + std::to_string(count));
                 T* const block = allocate(count);
                 k.Expect(block != nullptr && reinterpret_cast<uintptr_t>(block) % 64 == 0, "no aligned block");
                 if (block != nullptr) std::memset(block, 0xA5, count * sizeof(T));
                 release(block);
               }
               k.Begin("release of null");
               release(nullptr);
             }};
}

namespace detail {

// The states of one kind for orders 0 to kOrders - 1, and each one's work size.
constexpr unsigned kOrders = 8;

template <typename S>
struct States {
  States() {
    for (unsigned order = 0; order < kOrders; ++order) {
      transform::FFTInit(&state[order], order);
      transform::FFTGetBufSize(state[order], &work[order]);
    }
  }
  ~States() {
    for (S* s : state) transform::FFTFree(s);
  }
  std::array<S*, kOrders> state{};
  std::array<unsigned int, kOrders> work{};
};

}  // namespace detail

namespace detail {

template <typename Sig>
struct TransformOf;

// The data pointers come first, then the state and the work buffer.
template <typename... P>
struct TransformOf<void(P...)> {
  using Args = std::tuple<P...>;
  static constexpr std::size_t kData = sizeof...(P) - 2;
  using S = std::remove_pointer_t<std::tuple_element_t<kData, Args>>;

  template <std::size_t... I>
  static void Call(void (*f)(P...), void* const* p, S* state, std::index_sequence<I...>) {
    f(static_cast<std::tuple_element_t<I, Args>>(p[I])..., state, static_cast<unsigned char*>(p[kData]));
  }
  template <std::size_t... I>
  static std::vector<Buffer> Buffers(std::index_sequence<I...>) {
    std::vector<Buffer> buffers;
    (
        [&] {
          using T = std::remove_pointer_t<std::tuple_element_t<I, Args>>;
          Buffer b;
          b.element = sizeof(T);
          b.input = std::is_const_v<T>;
          buffers.push_back(b);
        }(),
        ...);
    return buffers;
  }
};

}  // namespace detail

// A transform: its data pointers, then the state and the work buffer. Each data buffer holds
// N = 2^order elements of its type, and `extra` more (the packed spectrum of the real kinds).
// Transform<void(float const*, float*, FFTState_Float*, unsigned char*)>("FFTFwd", FFTFwd, {0, 2}).
template <typename Sig>
Row Transform(std::string name, Sig* f, std::vector<std::size_t> extra = {}) {
  using Of = detail::TransformOf<Sig>;
  using S = typename Of::S;
  std::vector<Buffer> buffers = Of::Buffers(std::make_index_sequence<Of::kData>{});
  for (std::size_t j = 0; j < extra.size(); ++j) buffers.at(j).extra = extra[j];
  buffers.push_back(Out<unsigned char>(0));  // the work buffer, sized per state
  auto const call = [f](void* const* p, S* state) { Of::Call(f, p, state, std::make_index_sequence<Of::kData>{}); };
  return Row{name + ": " + detail::TypeName<Sig>(), [=](Checker& k) {
               detail::States<S> const states;
               std::size_t const longest = std::size_t{1} << (detail::kOrders - 1);
               std::vector<std::size_t> most;
               for (Buffer const& b : buffers) most.push_back(b.Bytes(longest));
               most.back() = *std::max_element(states.work.begin(), states.work.end());
               detail::Rooms rooms(most);
               k.Expect(rooms.Mapped(), "no memory for the guarded rooms");
               if (!rooms.Mapped()) return;
               std::size_t const data = Of::kData;
               // `points` elements in each data buffer (with the packed spectrum's extra ones but
               // for an empty one), `work` bytes of work buffer, which is null if the state needs none.
               auto const one_case = [&](S* state, std::size_t points, unsigned work, auto where, unsigned nulls,
                                         bool refused) {
                 k.Begin(std::to_string(points) + " points, work " + std::to_string(work) + " bytes, buffers" +
                         (where == PageGuardedRoom::kFront ? " after" : " before") + " a guard page, null pointers " +
                         detail::Hex(nulls));
                 std::vector<std::size_t> bytes;
                 for (Buffer const& b : buffers) bytes.push_back(points == 0 ? 0 : b.Bytes(points));
                 bytes.back() = work;
                 if (work == 0) nulls |= 1u << data;
                 auto const p = rooms.Place(bytes, where, nulls);
                 call(p.data(), state);
                 if (refused) {
                   detail::ExpectNothingWritten(k, buffers, rooms, p);
                 } else {
                   detail::ExpectWithinBounds(k, buffers, rooms, p);
                 }
               };
               for (auto where : {PageGuardedRoom::kFront, PageGuardedRoom::kBack}) {
                 for (unsigned order = 0; order < detail::kOrders; ++order) {
                   S* const state = states.state[order];
                   unsigned const work = states.work[order];
                   std::size_t const points = std::size_t{1} << order;
                   one_case(state, points, work, where, 0, false);
                   for (std::size_t j = 0; j < data; ++j) one_case(state, points, work, where, 1u << j, true);
                   one_case(state, points, work, where, (1u << data) - 1, true);
                   // Without the work buffer it needs the transform is refused.
                   if (work != 0) one_case(state, points, work, where, 1u << data, true);
                 }
                 // No state at all: refused, with every buffer of a served call in place.
                 unsigned const order = detail::kOrders - 1;
                 one_case(nullptr, std::size_t{1} << order, states.work[order], where, 0, true);
                 // A state whose order was refused: every transform on it is refused.
                 for (unsigned order : {31u, 0x80000000u, 0xFFFFFFFFu}) {
                   S* state = nullptr;
                   transform::FFTInit(&state, order);
                   k.Expect(state != nullptr, "no record for a refused order");
                   if (state == nullptr) continue;
                   // It touches nothing: at the back its buffers are empty, right at the guard.
                   one_case(state, where == PageGuardedRoom::kBack ? 0 : 1, 0, where, 0, true);
                   transform::FFTFree(state);
                 }
               }
             }};
}

// FFTInit, FFTGetBufSize and FFTFree of one kind: a record at every order, empty at refused ones.
template <typename S>
Row States(std::string name) {
  return Row{name + ": " + detail::TypeName<S*>(), [](Checker& k) {
               for (unsigned order : {0u, 1u, 2u, 7u, 31u, 32u, 0x80000000u, 0xFFFFFFFFu}) {
                 k.Begin("order " + detail::Hex(order));
                 S* state = nullptr;
                 transform::FFTInit(&state, order);
                 k.Expect(state != nullptr, "no record stored");
                 unsigned int size = 0xA5A5A5A5u;
                 transform::FFTGetBufSize(state, &size);
                 k.Expect(size != 0xA5A5A5A5u, "no work size stored");
                 if (order > 30) k.Expect(size == 0, "a refused order asks for a work buffer");
                 transform::FFTFree(state);
               }
               k.Begin("null out-pointer, state and size pointer");
               transform::FFTInit(static_cast<S**>(nullptr), 5);
               unsigned int size = 0xA5A5A5A5u;
               transform::FFTGetBufSize(static_cast<S*>(nullptr), &size);
               k.Expect(size == 0xA5A5A5A5u, "a size stored for a null state");
               S* state = nullptr;
               transform::FFTInit(&state, 5);
               transform::FFTGetBufSize(state, nullptr);
               transform::FFTFree(state);
               k.Begin("release of null");
               transform::FFTFree(static_cast<S*>(nullptr));
             }};
}

// Runs every row in a child process of its own under every variant, and reports what each found.
inline void ExpectSafe(std::vector<Row> const& rows) {
  unsigned long long cases = 0;
  for (Row const& row : rows) {
    void* const shared = mmap(nullptr, sizeof(Findings), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto* const findings = new (shared) Findings{};
    std::fflush(nullptr);
    pid_t const child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      Checker checker(findings);
      for (int64_t target : engine::testing::SupportedVariants()) {
        std::snprintf(findings->variant, sizeof findings->variant, "%s", engine::VariantName(target));
        if (!engine::testing::ForceVariant(target)) _exit(3);
        row.run(checker);
      }
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A fault kills the child, or ends it through a sanitizer's report with an exit status.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      ADD_FAILURE() << row.name << ": died ("
                    << (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                            : "exit status " + std::to_string(WEXITSTATUS(status)))
                    << ") under " << findings->variant << " in case " << findings->current;
    }
    if (findings->failures != 0) {
      ADD_FAILURE() << row.name << ": " << findings->failures << " failures\n" << findings->text;
    }
    cases += findings->cases;
    munmap(shared, sizeof(Findings));
  }
  std::printf("%zu rows, %llu cases over every variant\n", rows.size(), cases);
  ::testing::Test::RecordProperty("cases", std::to_string(cases));
}

}  // namespace velsig::testing::hostile
