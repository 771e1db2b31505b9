#pragma once
// The heap as a user would call it, out of line so the compiler cannot drop the pair.

#include <cstddef>

namespace plain {

void* Malloc(std::size_t bytes);
void Free(void* block);
// What a user would call for a 64-byte aligned block instead.
void* AlignedMalloc(std::size_t bytes);

}  // namespace plain
