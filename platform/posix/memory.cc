#include "platform/memory.h"

#include <malloc.h>

namespace platform {

// glibc keeps the many small blocks of a freed document tree; trimming
// returns their pages.
void giveBackFreedMemory() { malloc_trim(0); }

}  // namespace platform
