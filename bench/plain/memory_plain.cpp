#include "plain/memory_plain.h"

#include <cstdlib>

namespace plain {

void* Malloc(std::size_t bytes) { return std::malloc(bytes); }
void Free(void* block) { std::free(block); }

}  // namespace plain
