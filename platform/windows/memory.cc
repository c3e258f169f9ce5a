#include "platform/memory.h"

namespace platform {

// The Windows heap gives freed pages back by itself.
void giveBackFreedMemory() {}

}  // namespace platform
