#include <malloc.h>

#include "update/freed_memory.h"

namespace tarnwick::update {

// glibc returns the free pages inside every heap, not only those at a heap's end.
void release_freed_memory() { malloc_trim(0); }

}  // namespace tarnwick::update
