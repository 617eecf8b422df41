#include "platform/linux/on_demand_library.h"

#include <dlfcn.h>

#include <iostream>

namespace tarnwick::platform {

void* OnDemandLibrary::handle() {
    std::call_once(loaded_, [this] {
        // Local: the library's names stay out of the search list of everything loaded after it.
        handle_ = ::dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) std::cerr << "tarnwick-hq: " << ::dlerror() << '\n';
    });
    return handle_;
}

void* OnDemandLibrary::symbol(const char* name) {
    void* library = handle();
    return library == nullptr ? nullptr : ::dlsym(library, name);
}

}  // namespace tarnwick::platform
