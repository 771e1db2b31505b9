#pragma once
// The heap as a user would call it, out of line so the compiler cannot drop the pair.

#include <cstddef>

namespace plain {

void* Malloc(std::size_t bytes);
void Free(void* block);

}  // namespace plain
