#include "platform/gtk/secret_service_vault.h"

#include <libsecret/secret.h>

#include <functional>
#include <memory>
#include <utility>

namespace tarnwick::gtk {

namespace {

constexpr const char* kAccount = "refresh-token";

// Items are matched on `service` and `account` alone, so that the item stays the same one that
// `secret-tool lookup service <id> account refresh-token` and other tools see and edit.
const SecretSchema* schema() {
    static const SecretSchema schema = [] {
        SecretSchema made{};
        made.name = "com.tarnwick.RefreshToken";
        made.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        made.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        made.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    return &schema;
}

constexpr auto kEveryItemUnlocked =
    static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK);

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using Error = std::unique_ptr<GError, ErrorFree>;

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
// Shared by the steps of a call, each of which may run after the previous one returned.
using Service = std::shared_ptr<SecretService>;

struct ValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using Value = std::unique_ptr<SecretValue, ValueUnref>;

struct ListUnref {
    void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
using Items = std::shared_ptr<GList>;

bool unreachable(const GError* error) {
    return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
           g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED);
}

// One vault call in flight: what it works on, its deadline and the answer, given once, by
// whichever comes first: the service or the deadline. A call past its deadline is not cancelled:
// cancelling dismisses its unlock prompt, and gnome-keyring ends itself over that (locking every
// keyring until it is started again). The prompt stays for the user; the call's remaining steps
// never run, so a delete or store answered as failed does not happen later after all.
class Call {
  public:
    Call(const std::string& service, std::function<void(VaultRead)> answer)
        : attributes_(g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, g_free)),
          answer_(std::move(answer)) {
        g_hash_table_insert(attributes_, const_cast<char*>("service"), g_strdup(service.c_str()));
        g_hash_table_insert(attributes_, const_cast<char*>("account"), g_strdup(kAccount));
    }
    ~Call() { g_hash_table_unref(attributes_); }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    GHashTable* attributes() const { return attributes_; }
    bool answered() const { return answered_; }

    // The deadline holds its own reference, so the call outlives a service that never answers.
    static void start_deadline(const std::shared_ptr<Call>& call, std::chrono::milliseconds wait) {
        call->deadline_ = g_timeout_add_full(
            G_PRIORITY_DEFAULT, static_cast<guint>(wait.count()),
            [](gpointer data) -> gboolean {
                const auto call = *static_cast<std::shared_ptr<Call>*>(data);
                call->deadline_ = 0;
                call->finish({VaultStatus::Failed, {}});
                return G_SOURCE_REMOVE;
            },
            new std::shared_ptr<Call>(call),
            [](gpointer data) { delete static_cast<std::shared_ptr<Call>*>(data); });
    }

    void finish(VaultRead result) {
        if (answered_) return;
        answered_ = true;
        if (deadline_ != 0) g_source_remove(std::exchange(deadline_, 0));
        answer_(std::move(result));
    }
    void finish(VaultStatus status) { finish({status, {}}); }

    // A failed call may leave the shared proxy holding a session the service no longer knows
    // (after the keyring daemon restarted, say); dropping it makes the next call open a fresh
    // one.
    void fail_with(const GError* error) {
        secret_service_disconnect();
        finish(unreachable(error) ? VaultStatus::Unavailable : VaultStatus::Failed);
    }

  private:
    GHashTable* attributes_;
    std::function<void(VaultRead)> answer_;
    guint deadline_ = 0;
    bool answered_ = false;
};
using CallPtr = std::shared_ptr<Call>;

// libsecret's completion callbacks, each holding the next step of a call; a step of a call
// already answered is dropped.
using Step = std::function<void(GAsyncResult*)>;

gpointer then(const CallPtr& call, Step step) {
    return new Step([call, step = std::move(step)](GAsyncResult* result) {
        if (!call->answered()) step(result);
    });
}

void resume(GObject*, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<Step> step(static_cast<Step*>(data));
    (*step)(result);
}

// Opens the shared service proxy with a session, then runs `next` with it. No Secret Service on
// the bus (nobody owns org.freedesktop.secrets and nothing can be activated) is Unavailable.
void with_service(const CallPtr& call, std::function<void(const Service&)> next) {
    secret_service_get(SECRET_SERVICE_OPEN_SESSION, nullptr, resume,
                       then(call, [call, next = std::move(next)](GAsyncResult* result) {
                           GError* raw = nullptr;
                           const Service service(secret_service_get_finish(result, &raw),
                                                 ObjectUnref());
                           const Error error(raw);
                           if (!service) return call->finish(VaultStatus::Unavailable);
                           next(service);
                       }));
}

// Every matching item, locked ones unlocked (which may prompt), then `next` with the list.
void search(const CallPtr& call, const Service& service, std::function<void(Items)> next) {
    secret_service_search(
        service.get(), schema(), call->attributes(), kEveryItemUnlocked, nullptr, resume,
        then(call, [call, service, next = std::move(next)](GAsyncResult* result) {
            GError* raw = nullptr;
            Items items(secret_service_search_finish(service.get(), result, &raw), ListUnref());
            const Error error(raw);
            if (error) return call->fail_with(error.get());
            next(std::move(items));
        }));
}

void set_each(const CallPtr& call, Items items, GList* at, std::shared_ptr<SecretValue> value) {
    if (at == nullptr) return call->finish(VaultStatus::Ok);
    secret_item_set_secret(SECRET_ITEM(at->data), value.get(), nullptr, resume,
                           then(call, [call, items, at, value](GAsyncResult* result) {
                               GError* raw = nullptr;
                               const bool set = secret_item_set_secret_finish(SECRET_ITEM(at->data),
                                                                              result, &raw);
                               const Error error(raw);
                               if (!set) return call->fail_with(error.get());
                               set_each(call, items, at->next, value);
                           }));
}

void delete_each(const CallPtr& call, Items items, GList* at) {
    if (at == nullptr) return call->finish(VaultStatus::Ok);
    // Still locked: the keyring was not unlocked when asked, so the token stays where it is.
    if (secret_item_get_locked(SECRET_ITEM(at->data))) return call->finish(VaultStatus::Failed);
    secret_item_delete(
        SECRET_ITEM(at->data), nullptr, resume, then(call, [call, items, at](GAsyncResult* result) {
            GError* raw = nullptr;
            const bool deleted = secret_item_delete_finish(SECRET_ITEM(at->data), result, &raw);
            const Error error(raw);
            if (!deleted) return call->fail_with(error.get());
            delete_each(call, items, at->next);
        }));
}

// The default collection unlocked as a step of its own, before anything is stored into it: a
// store into a locked collection prompts inside the store, so a prompt answered after the
// deadline would save a token the caller was told was not saved (and may have signed out since).
// A prompt answered late here ends nothing but this step, which is dropped.
void unlock_default_collection(const CallPtr& call, const Service& service,
                               std::function<void()> next) {
    secret_collection_for_alias(
        service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, resume,
        then(call, [call, service, next = std::move(next)](GAsyncResult* result) {
            GError* raw = nullptr;
            const std::shared_ptr<SecretCollection> collection(
                secret_collection_for_alias_finish(result, &raw), [](SecretCollection* held) {
                    if (held != nullptr) g_object_unref(held);
                });
            const Error error(raw);
            if (error) return call->fail_with(error.get());
            // No default collection yet: the store makes one, which asks for a new password
            // rather than an unlock.
            if (!collection || !secret_collection_get_locked(collection.get())) return next();
            GList* objects = g_list_append(nullptr, collection.get());
            secret_service_unlock(
                service.get(), objects, nullptr, resume,
                then(call, [call, service, collection, next](GAsyncResult* result) {
                    GList* unlocked = nullptr;
                    GError* raw = nullptr;
                    secret_service_unlock_finish(service.get(), result, &unlocked, &raw);
                    const Error error(raw);
                    const bool done = unlocked != nullptr;
                    g_list_free_full(unlocked, g_object_unref);
                    if (error) return call->fail_with(error.get());
                    // Dismissed: nothing is stored.
                    if (!done) return call->finish(VaultStatus::Failed);
                    next();
                }));
            g_list_free(objects);
        }));
}

}  // namespace

SecretServiceVault::SecretServiceVault(std::string service, std::chrono::milliseconds wait)
    : service_(std::move(service)), wait_(wait) {}

void SecretServiceVault::store(const std::string& secret, Done done) {
    const auto call = std::make_shared<Call>(
        service_, [done = std::move(done)](VaultRead read) { done(read.status); });
    Call::start_deadline(call, wait_);
    std::shared_ptr<SecretValue> value(
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"),
        secret_value_unref);
    with_service(call, [call, value,
                        label = "Refresh token (" + service_ + ")"](const Service& service) {
        // The service's own replace-on-create matches every attribute, including the schema
        // name that each tool stamps on its items, so an item made by another tool would be
        // left beside ours and could still be what a read finds. Existing items are therefore
        // updated in place.
        search(call, service, [call, value, label, service](Items items) {
            if (items) return set_each(call, items, items.get(), value);
            unlock_default_collection(call, service, [call, value, label, service] {
                secret_service_store(service.get(), schema(), call->attributes(),
                                     SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(), nullptr,
                                     resume, then(call, [call, service](GAsyncResult* result) {
                                         GError* raw = nullptr;
                                         const bool stored = secret_service_store_finish(
                                             service.get(), result, &raw);
                                         const Error error(raw);
                                         if (!stored) return call->fail_with(error.get());
                                         call->finish(VaultStatus::Ok);
                                     }));
            });
        });
    });
}

void SecretServiceVault::read(ReadDone done) {
    const auto call = std::make_shared<Call>(service_, std::move(done));
    Call::start_deadline(call, wait_);
    with_service(call, [call](const Service& service) {
        secret_service_lookup(
            service.get(), schema(), call->attributes(), nullptr, resume,
            then(call, [call, service](GAsyncResult* result) {
                GError* raw = nullptr;
                const Value value(secret_service_lookup_finish(service.get(), result, &raw));
                const Error error(raw);
                if (error) return call->fail_with(error.get());
                if (!value) return call->finish(VaultStatus::NotFound);
                gsize length = 0;
                const gchar* bytes = secret_value_get(value.get(), &length);
                call->finish({VaultStatus::Ok, std::string(bytes, length)});
            }));
    });
}

void SecretServiceVault::remove(Done done) {
    const auto call = std::make_shared<Call>(
        service_, [done = std::move(done)](VaultRead read) { done(read.status); });
    Call::start_deadline(call, wait_);
    with_service(call, [call](const Service& service) {
        // Every matching item, locked ones included, so a duplicate left by another tool cannot
        // resurface; the service's own clear call skips locked items and still reports success.
        search(call, service, [call](Items items) {
            if (!items) return call->finish(VaultStatus::NotFound);
            delete_each(call, items, items.get());
        });
    });
}

}  // namespace tarnwick::gtk
