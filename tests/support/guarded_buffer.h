#pragma once
// A buffer surrounded by guard zones, all filled with one byte pattern, so that a test can see a
// write outside the range it allows, or any write at all where nothing may be written.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#undef near  // old segment qualifiers, which would take the words from every test
#undef far
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace velsig::testing {

template <typename T>
class GuardedBuffer {
 public:
  static constexpr std::size_t kGuardBytes = 256;
  static constexpr unsigned char kPattern = 0xA5;

  // `count` elements starting `misalign` (below 64) bytes past a 64-byte boundary.
  explicit GuardedBuffer(std::size_t count, std::size_t misalign = 0)
      : count_(count), bytes_(2 * kGuardBytes + 128 + count * sizeof(T), kPattern) {
    auto base = reinterpret_cast<uintptr_t>(bytes_.data()) + kGuardBytes;
    offset_ = ((base + 63) & ~uintptr_t{63}) + misalign - reinterpret_cast<uintptr_t>(bytes_.data());
  }

  T* data() { return reinterpret_cast<T*>(bytes_.data() + offset_); }
  std::size_t size() const { return count_; }
  T& operator[](std::size_t i) { return data()[i]; }

  void Fill(T const& value) {
    for (std::size_t i = 0; i < count_; ++i) std::memcpy(data() + i, &value, sizeof(T));
  }

  // True when no byte of the buffer or its guards has changed since construction.
  bool Untouched() const {
    for (unsigned char b : bytes_) {
      if (b != kPattern) return false;
    }
    return true;
  }

  // True when only the `count` elements may have changed.
  bool GuardsIntact() const {
    std::size_t const end = offset_ + count_ * sizeof(T);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
      if ((i < offset_ || i >= end) && bytes_[i] != kPattern) return false;
    }
    return true;
  }

 private:
  std::size_t count_;
  std::vector<unsigned char> bytes_;
  std::size_t offset_ = 0;
};

// Room for a buffer between two inaccessible pages, so that any read or write past either end of
// it faults in whatever code makes it, vector loads included. A buffer placed at the front starts
// right after the lower guard page (and on a page boundary); one placed at the back ends right
// before the upper one (and starts wherever its size puts it). The room left beside the buffer is
// filled with a pattern that shows a stray write there.
class PageGuardedRoom {
 public:
  static constexpr unsigned char kPattern = 0x5A;
  enum Placement { kFront, kBack };

  explicit PageGuardedRoom(std::size_t bytes) : page_(PageBytes()) {
    room_ = (bytes + page_ - 1) / page_ * page_;
    if (room_ == 0) room_ = page_;
    base_ = static_cast<unsigned char*>(MapPages(room_ + 2 * page_));
    if (base_ != nullptr) {
      ShutPage(base_, page_);
      ShutPage(base_ + page_ + room_, page_);
      std::memset(Begin(), kPattern, room_);
    }
  }
  ~PageGuardedRoom() {
    if (base_ != nullptr) UnmapPages(base_, room_ + 2 * page_);
  }
  PageGuardedRoom(PageGuardedRoom const&) = delete;
  PageGuardedRoom& operator=(PageGuardedRoom const&) = delete;

  bool Mapped() const { return base_ != nullptr; }
  std::size_t Room() const { return room_; }

  // `bytes` (at most Room()) placed against one guard page; the whole room is filled with the
  // pattern again.
  unsigned char* Place(std::size_t bytes, Placement where) {
    std::memset(Begin(), kPattern, room_);
    data_ = where == kFront ? Begin() : Begin() + room_ - bytes;
    bytes_ = bytes;
    return data_;
  }
  unsigned char* data() const { return data_; }

  // True when no byte of the room, the buffer included, differs from the pattern.
  bool Untouched() const { return Intact(0, room_); }
  // True when no byte of the room outside the placed buffer has changed.
  bool OutsideIntact() const {
    std::size_t const start = static_cast<std::size_t>(data_ - Begin());
    return Intact(0, start) && Intact(start + bytes_, room_);
  }

 private:
#if defined(_WIN32)
  static std::size_t PageBytes() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
  }
  static void* MapPages(std::size_t bytes) { return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE); }
  static void ShutPage(void* page, std::size_t bytes) {
    DWORD previous;
    VirtualProtect(page, bytes, PAGE_NOACCESS, &previous);
  }
  static void UnmapPages(void* base, std::size_t) { VirtualFree(base, 0, MEM_RELEASE); }
#else
  static std::size_t PageBytes() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }
  static void* MapPages(std::size_t bytes) {
    void* const base = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return base == MAP_FAILED ? nullptr : base;
  }
  static void ShutPage(void* page, std::size_t bytes) { mprotect(page, bytes, PROT_NONE); }
  static void UnmapPages(void* base, std::size_t bytes) { munmap(base, bytes); }
#endif
  unsigned char* Begin() const { return base_ + page_; }
  bool Intact(std::size_t from, std::size_t to) const {
    for (std::size_t i = from; i < to; ++i) {
      if (Begin()[i] != kPattern) return false;
    }
    return true;
  }

  std::size_t page_;
  std::size_t room_ = 0;
  unsigned char* base_ = nullptr;
  unsigned char* data_ = nullptr;
  std::size_t bytes_ = 0;
};

}  // namespace velsig::testing
