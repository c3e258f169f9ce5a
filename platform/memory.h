#pragma once
// Handing freed memory back to the system while a large document is
// written, where the allocator keeps it otherwise.

namespace platform {

void giveBackFreedMemory();

}  // namespace platform
