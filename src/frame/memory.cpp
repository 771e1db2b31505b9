/*
 * Exposes the engine's aligned block allocator to callers as typed functions, so a block taken
 * here goes back through Free, not delete or std::free.
 */
#include <velsig/utility.h>

#include "engine/memory.h"

namespace velsig::utility {

// Counts are elements, not bytes: a count of 3 gives 6 bytes of shorts or 24 of doubles.
unsigned char* Malloc_Byte(unsigned int count) { return engine::MallocArray<unsigned char>(count); }
short* Malloc_Int16(unsigned int count) { return engine::MallocArray<short>(count); }
float* Malloc_Float(unsigned int count) { return engine::MallocArray<float>(count); }
double* Malloc_Double(unsigned int count) { return engine::MallocArray<double>(count); }

void Free(unsigned char* block) { engine::Free(block); }
void Free(short* block) { engine::Free(block); }
void Free(float* block) { engine::Free(block); }
void Free(double* block) { engine::Free(block); }

}  // namespace velsig::utility
