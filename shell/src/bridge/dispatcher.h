// The bridge's one entry point for messages from the page. Every message passes the same checks
// in the same order before anything runs: the launch key, that the web view shows the shell's
// own content, that the command is a native command or granted, and the arguments' presence and
// types. Only then does the handler run. UI thread only; handlers may answer later (the update
// operations answer from the UI thread once their background work is done).
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace tarnwick {

using Json = nlohmann::json;
using Reply = std::function<void(Result<Json>)>;

enum class ArgType { String, Boolean, Number, Integer, Object };

struct ArgSpec {
    std::string name;
    ArgType type;
    bool required = true;
};

struct Operation {
    std::vector<ArgSpec> args;
    std::function<void(const Json& args, Reply reply)> run;
};

// What a message may be before it is parsed. The largest legitimate one, a signature copy, is
// about 160 KiB of text, and JSON escaping can at most double it; no operation takes arguments
// nested more than a few levels. Anything beyond either is refused unread: a deeply nested
// value would otherwise cost stack in every recursive walk over it.
inline constexpr std::size_t kMaxMessageBytes = std::size_t{512} * 1024;
inline constexpr std::size_t kMaxMessageDepth = 64;

// The refusal of a message over kMaxMessageBytes, for a host that measures it before reading it.
Failure oversized_message();

// Whether JSON text opens more than `limit` arrays and objects inside one another. Looks only at
// brackets outside strings, so it is linear and works on text that is not valid JSON.
bool nesting_exceeds(std::string_view text, std::size_t limit);

// Wraps a handler that answers at once.
Operation immediate(std::vector<ArgSpec> args, std::function<Result<Json>(const Json&)> run);

class Dispatcher {
  public:
    explicit Dispatcher(std::string key) : key_(std::move(key)) {}

    // Registers the implementation of a native command or a granted operation. Registering a
    // name outside the capability set is a programming error (it could never run) and throws
    // std::logic_error, so a test of the assembly catches it.
    void add(const std::string& name, Operation operation);

    // `own_content` tells whether the web view currently shows the shell's own pages. Answers
    // every message exactly once, also when the operation throws.
    void dispatch(std::string_view message, bool own_content, const Reply& reply) const;

    const std::string& key() const { return key_; }

  private:
    std::string key_;
    std::map<std::string, Operation, std::less<>> operations_;
};

// A fresh random key for this launch: 256 bits as 64 lowercase hex digits.
std::string make_launch_key();

}  // namespace tarnwick
