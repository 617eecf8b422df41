/*
 * Takes a page's message from raw text to a running handler. The cheap checks on size and nesting
 * come before the JSON parse, then the key, the page, the command name and the arguments are
 * checked in turn, and the first failure answers and ends the call. Handlers are registered
 * beforehand through add, which applies the same name test as dispatch. The launch key made here
 * is what messages are compared against once it is given to the Dispatcher.
 */
#include "bridge/dispatcher.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>

#include "bridge/capability_set.h"

namespace tarnwick {

namespace {

constexpr std::string_view kRefused = "Bridge request refused: ";

// Goes through all bytes even after a mismatch, so the time taken does not tell how much of a
// guessed key was right. Only a difference in length returns early.
bool constant_time_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

// Integer goes by how the number was written: 5 passes as Integer and as Number, 5.0 only as
// Number.
bool has_type(const Json& value, ArgType type) {
    switch (type) {
        case ArgType::String:
            return value.is_string();
        case ArgType::Boolean:
            return value.is_boolean();
        case ArgType::Number:
            return value.is_number();
        case ArgType::Integer:
            return value.is_number_integer();
        case ArgType::Object:
            return value.is_object();
    }
    return false;
}

const char* type_name(ArgType type) {
    switch (type) {
        case ArgType::String:
            return "a string";
        case ArgType::Boolean:
            return "a boolean";
        case ArgType::Number:
            return "a number";
        case ArgType::Integer:
            return "an integer";
        case ArgType::Object:
            return "an object";
    }
    return "a value";
}

Failure refused(std::string_view why) { return fail(std::string(kRefused) + std::string(why)); }

}  // namespace

Failure oversized_message() { return refused("the message is too large"); }

namespace {}  // namespace

// Adapts a handler that returns its result to the reply style of Operation: the reply is called
// before run returns.
Operation immediate(std::vector<ArgSpec> args, std::function<Result<Json>(const Json&)> run) {
    return Operation{std::move(args),
                     [run = std::move(run)](const Json& a, const Reply& reply) { reply(run(a)); }};
}

// With a limit of 2, "[[[" is rejected at its third bracket, while "[][][]" never goes deeper than
// 1. Bracket kinds are not matched up, as the parser does that later.
bool nesting_exceeds(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The depth > 0 test above matters because depth is unsigned: a stray closing bracket
            // would wrap it to a huge value.
            --depth;
        }
    }
    return false;
}

void Dispatcher::add(const std::string& name, Operation operation) {
    if (!is_native_command(name) && !is_granted(name)) {
        throw std::logic_error("'" + name + "' is outside the capability set and could never run");
    }
    // Registering a name again replaces its earlier handler.
    operations_.insert_or_assign(name, std::move(operation));
}

void Dispatcher::dispatch(std::string_view message, bool own_content, const Reply& reply) const {
    if (message.size() > kMaxMessageBytes) return reply(oversized_message());
    if (nesting_exceeds(message, kMaxMessageDepth)) {
        return reply(refused("the message is nested too deeply"));
    }
    // With exceptions off, bad syntax gives a discarded value, which is not an object, so it gets
    // the same refusal as valid JSON of another kind.
    const Json parsed = Json::parse(message, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object()) return reply(refused("malformed message"));

    const auto key = parsed.find("key");
    if (key == parsed.end() || !key->is_string() ||
        !constant_time_equal(key->get_ref<const std::string&>(), key_)) {
        return reply(refused("invalid key"));
    }
    if (!own_content) return reply(refused("the page is not the shell's own content"));

    const auto command = parsed.find("command");
    if (command == parsed.end() || !command->is_string()) {
        return reply(refused("malformed message"));
    }
    const auto& name = command->get_ref<const std::string&>();
    if (!is_native_command(name) && !is_granted(name)) {
        return reply(refused("'" + name + "' is not allowed"));
    }
    // A missing handler is a plain failure without the "refused" prefix, because the name is
    // permitted and only this build lacks it.
    const auto operation = operations_.find(name);
    if (operation == operations_.end()) {
        return reply(fail("'" + name + "' is not supported on this platform"));
    }

    static const Json no_args = Json::object();
    const auto args_field = parsed.find("args");
    // Missing and null args both count as an empty object. The reference points into parsed or at
    // the static object, so a handler that answers later must copy what it needs before it
    // returns.
    const Json& args = args_field == parsed.end() || args_field->is_null() ? no_args : *args_field;
    if (!args.is_object()) return reply(refused("arguments must be an object"));
    // Only declared arguments are checked; extra ones reach the handler untouched.
    for (const auto& spec : operation->second.args) {
        const auto value = args.find(spec.name);
        if (value == args.end()) {
            if (spec.required) return reply(refused("missing argument '" + spec.name + "'"));
            continue;
        }
        // A null optional argument is a value of the wrong type, not an absent one: the
        // operations read what is present as the declared type.
        if (value->is_null() && spec.required) {
            return reply(refused("missing argument '" + spec.name + "'"));
        }
        if (!has_type(*value, spec.type)) {
            return reply(refused("argument '" + spec.name + "' must be " + type_name(spec.type)));
        }
    }
    // The barrier between the page and the shell: whatever an operation throws is answered as a
    // failure of that call, and the shell keeps running.
    try {
        operation->second.run(args, reply);
    } catch (const std::exception&) {
        reply(fail("'" + name + "' failed inside the shell"));
    }
}

std::string make_launch_key() {
    std::array<unsigned char, 32> bytes{};
    std::ifstream random("/dev/urandom", std::ios::binary);
    random.read(reinterpret_cast<char*>(bytes.data()), bytes.size());  // NOLINT
    // A failed open and a short read both end up here, and the whole array is then filled again.
    if (!random) {
        // /dev/urandom always exists on Linux; random_device is the portable fallback.
        std::random_device device;
        for (auto& byte : bytes) byte = static_cast<unsigned char>(device());
    }
    std::string key;
    for (const unsigned char byte : bytes) {
        char hex[3];
        // The zero padding keeps two digits per byte, so 10 gives "0a" and the key's length never
        // varies.
        std::snprintf(hex, sizeof hex, "%02x", byte);
        key += hex;
    }
    return key;
}

}  // namespace tarnwick
