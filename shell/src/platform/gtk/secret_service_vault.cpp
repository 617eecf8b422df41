#include "platform/gtk/secret_service_vault.h"

#include <libsecret/secret.h>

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

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using Error = std::unique_ptr<GError, ErrorFree>;

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Service = std::unique_ptr<SecretService, ObjectUnref>;

struct TableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, TableUnref>;

struct ValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using Value = std::unique_ptr<SecretValue, ValueUnref>;

struct ListUnref {
    void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
using Items = std::unique_ptr<GList, ListUnref>;

// The shared service proxy with an open session; null when no Secret Service answers on the
// session bus (no bus, or nobody owns org.freedesktop.secrets and nothing can be activated).
Service open_service() {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    Error owned(error);
    return Service(service);
}

bool unreachable(const GError* error) {
    return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
           g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED);
}

// A failed call may leave the shared proxy holding a session the service no longer knows (after
// the keyring daemon restarted, say); dropping it makes the next command open a fresh one.
VaultStatus failure(const GError* error) {
    secret_service_disconnect();
    return unreachable(error) ? VaultStatus::Unavailable : VaultStatus::Failed;
}

Attributes attributes_for(const std::string& service) {
    // Borrowed strings: the table lives no longer than the call it is made for.
    Attributes attributes(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(attributes.get(), const_cast<char*>("service"),
                        const_cast<char*>(service.c_str()));
    g_hash_table_insert(attributes.get(), const_cast<char*>("account"),
                        const_cast<char*>(kAccount));
    return attributes;
}

}  // namespace

SecretServiceVault::SecretServiceVault(std::string service) : service_(std::move(service)) {}

VaultStatus SecretServiceVault::store(const std::string& secret) {
    Service service = open_service();
    if (!service) return VaultStatus::Unavailable;
    const Attributes attributes = attributes_for(service_);
    const Value value(
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    GError* raw = nullptr;

    // The service's own replace-on-create matches every attribute, including the schema name
    // that each tool stamps on its items, so an item made by another tool would be left beside
    // ours and could still be what a read finds. Existing items are therefore updated in place.
    Items items(secret_service_search_sync(
        service.get(), schema(), attributes.get(),
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK), nullptr, &raw));
    Error error(raw);
    if (error) return failure(error.get());
    if (!items) {
        const std::string label = "Refresh token (" + service_ + ")";
        const bool stored = secret_service_store_sync(service.get(), schema(), attributes.get(),
                                                      SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                      value.get(), nullptr, &raw);
        error.reset(raw);
        return stored ? VaultStatus::Ok : failure(error.get());
    }
    for (GList* item = items.get(); item != nullptr; item = item->next) {
        if (!secret_item_set_secret_sync(SECRET_ITEM(item->data), value.get(), nullptr, &raw)) {
            error.reset(raw);
            return failure(error.get());
        }
    }
    return VaultStatus::Ok;
}

VaultRead SecretServiceVault::read() {
    Service service = open_service();
    if (!service) return {VaultStatus::Unavailable, {}};
    const Attributes attributes = attributes_for(service_);
    GError* raw = nullptr;
    const Value value(
        secret_service_lookup_sync(service.get(), schema(), attributes.get(), nullptr, &raw));
    const Error error(raw);
    if (error) return {failure(error.get()), {}};
    if (!value) return {VaultStatus::NotFound, {}};
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return {VaultStatus::Ok, std::string(bytes, length)};
}

VaultStatus SecretServiceVault::remove() {
    Service service = open_service();
    if (!service) return VaultStatus::Unavailable;
    const Attributes attributes = attributes_for(service_);
    GError* raw = nullptr;
    // Every matching item, locked ones included, so a duplicate left by another tool cannot
    // resurface; the service's own clear call skips locked items and still reports success.
    Items items(secret_service_search_sync(
        service.get(), schema(), attributes.get(),
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK), nullptr, &raw));
    Error error(raw);
    if (error) return failure(error.get());
    if (!items) return VaultStatus::NotFound;
    for (GList* item = items.get(); item != nullptr; item = item->next) {
        // Still locked: the keyring was not unlocked when asked, so the token stays where it is.
        if (secret_item_get_locked(SECRET_ITEM(item->data))) return VaultStatus::Failed;
        if (!secret_item_delete_sync(SECRET_ITEM(item->data), nullptr, &raw)) {
            error.reset(raw);
            return failure(error.get());
        }
    }
    return VaultStatus::Ok;
}

}  // namespace tarnwick::gtk
