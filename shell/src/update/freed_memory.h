// Gives the memory an update operation freed back to the system. Checking, downloading and
// verifying allocate on the update's own thread (the TLS library's parsed authorities above all),
// and the allocator keeps what was freed there in that thread's heap for the life of the process,
// though an operation runs only every few hours. Implemented by the platform backend.
#pragma once

namespace tarnwick::update {

void release_freed_memory();

}  // namespace tarnwick::update
