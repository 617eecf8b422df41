#include "platform/gtk/bridge_host.h"

#include <memory>

#include "bridge/page_script.h"

namespace tarnwick::gtk {

namespace {

constexpr const char* kUnanswerable = "Bridge request refused: the shell could not answer it";

struct BridgeContext {
    WebKitWebView* view;
    const Dispatcher* dispatcher;
    std::string own_origin;
};

// Holds the reply and the script context until the operation answers, exactly once.
class PendingReply {
  public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)),
          context_(JSC_CONTEXT(g_object_ref(context))) {}
    ~PendingReply() {
        webkit_script_message_reply_unref(reply_);
        g_object_unref(context_);
    }
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    void answer(const Result<Json>& result) {
        if (answered_) return;
        answered_ = true;
        if (!result) {
            webkit_script_message_reply_return_error_message(reply_, result.error().c_str());
            return;
        }
        std::string text;
        try {
            text = result.value().dump();
        } catch (const std::exception&) {  // text that is not UTF-8 has no JSON form
            webkit_script_message_reply_return_error_message(reply_, kUnanswerable);
            return;
        }
        JSCValue* value = jsc_value_new_from_json(context_, text.c_str());
        webkit_script_message_reply_return_value(reply_, value);
        g_object_unref(value);
    }

  private:
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
    bool answered_ = false;
};

// The length of a JavaScript string in UTF-16 code units, read without copying the string out.
// `Object(s)` wraps the string without copying it, and the wrapper's `length` is read through
// the built-in functions alone: evaluating script here would have JavaScriptCore's parser and
// compiler paged into this process (about 3 MiB) for one line.
double string_length(JSCValue* value) {
    JSCValue* object = jsc_context_get_value(jsc_value_get_context(value), "Object");
    JSCValue* wrapped = jsc_value_function_call(object, JSC_TYPE_VALUE, value, G_TYPE_NONE);
    JSCValue* length = jsc_value_object_get_property(wrapped, "length");
    const double units = jsc_value_to_double(length);
    g_object_unref(length);
    g_object_unref(wrapped);
    g_object_unref(object);
    return units;
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
    const auto* bridge = static_cast<BridgeContext*>(data);
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
    // The page's script sends JSON text. Anything else is refused unread: turning a posted value
    // into text would have this process hold a page-sized value a second time. A string is
    // measured first: its UTF-8 form is at least as many bytes as it has UTF-16 units.
    std::string message;
    if (jsc_value_is_string(value)) {
        if (string_length(value) > static_cast<double>(kMaxMessageBytes)) {
            pending->answer(oversized_message());
            return TRUE;
        }
        char* text = jsc_value_to_string(value);
        message = text != nullptr ? text : "";
        g_free(text);
    }
    // No exception may unwind into WebKit's C frames: it would end the process.
    try {
        bridge->dispatcher->dispatch(
            message, is_own_content(webkit_web_view_get_uri(bridge->view), bridge->own_origin),
            [pending](const Result<Json>& result) { pending->answer(result); });
    } catch (const std::exception&) {
        pending->answer(fail(kUnanswerable));
    }
    return TRUE;
}

}  // namespace

bool is_own_content(const char* uri, const std::string& own_origin) {
    if (uri == nullptr) return false;
    const std::string_view address(uri);
    return address.starts_with(own_origin) &&
           (address.size() == own_origin.size() || address[own_origin.size()] == '/');
}

void install_bridge(WebKitUserContentManager* content, WebKitWebView* view,
                    const Dispatcher& dispatcher, const std::string& own_origin,
                    const std::string& api_origin, bool web_sandbox) {
    const std::string script =
        bridge_page_script(dispatcher.key(), api_origin, kBridgeHandler, web_sandbox);
    const std::string allowed = own_origin + "/*";
    const char* const allow_list[] = {allowed.c_str(), nullptr};
    WebKitUserScript* user_script =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);

    auto* bridge = new BridgeContext{view, &dispatcher, own_origin};
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeHandler,
                                                                           nullptr);
    g_signal_connect_data(
        content, (std::string("script-message-with-reply-received::") + kBridgeHandler).c_str(),
        G_CALLBACK(on_message), bridge,
        [](gpointer data, GClosure*) { delete static_cast<BridgeContext*>(data); },
        G_CONNECT_DEFAULT);
}

void emit_to_channel(WebKitWebView* view, long long channel, const Json& payload) {
    const std::string call =
        "window.__TARNWICK_EMIT__?.(" + std::to_string(channel) + ", " + payload.dump() + ");";
    webkit_web_view_evaluate_javascript(view, call.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
}

}  // namespace tarnwick::gtk
