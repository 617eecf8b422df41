// A shared library loaded the first time one of its functions is called, not before `main`.
// Libraries that start-up never calls (the update's transfer, archive and signature libraries,
// the tray's and the notifications') are linked through forwarding functions of the same names
// built on this, so the dynamic loader neither maps nor relocates them while the window opens,
// and symbol look-ups of everything loaded later search a shorter list.
#pragma once

#include <mutex>

namespace tarnwick::platform {

class OnDemandLibrary {
  public:
    explicit OnDemandLibrary(const char* soname) : soname_(soname) {}

    // The named function of the library, which is loaded on the first call from any thread;
    // null when the library or the name cannot be found (the forwarding function then answers
    // as the library does for a failed call).
    template <typename Function>
    Function* function(const char* name) {
        return reinterpret_cast<Function*>(symbol(name));  // NOLINT: dlsym's answer is untyped
    }

    // Whether the library can be loaded; loads it.
    bool available() { return handle() != nullptr; }

    const char* soname() const { return soname_; }

  private:
    void* symbol(const char* name);
    void* handle();

    const char* soname_;
    std::once_flag loaded_;
    void* handle_ = nullptr;
};

}  // namespace tarnwick::platform

// Defines `extern "C" name` with the library's own declaration, forwarding to the library's
// function once it is loaded, or returning `fallback` when it cannot be.
#define TARNWICK_ON_DEMAND(library, result, name, fallback, parameters, arguments) \
    extern "C" result name parameters {                                            \
        static auto* const loaded = (library).function<decltype(name)>(#name);     \
        if (loaded == nullptr) return fallback;                                    \
        return loaded arguments;                                                   \
    }
