/*
 * Thin wrappers over the C heap; blocks from either allocator go back through Free.
 */
#include "plain/memory_plain.h"

#include <cstdlib>

namespace plain {

void* Malloc(std::size_t bytes) { return std::malloc(bytes); }
void Free(void* block) { std::free(block); }
// Rounds the size up to a multiple of 64: 100 becomes 128, 0 stays 0.
void* AlignedMalloc(std::size_t bytes) { return std::aligned_alloc(64, (bytes + 63) & ~std::size_t{63}); }

}  // namespace plain
