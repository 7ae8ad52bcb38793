// Credential store on the Secret Service (libsecret): one item per
// (service, user) in the default collection, the blob stored as raw bytes.
#include "platform/credentials.hpp"

#include <libsecret/secret.h>
#include <sodium.h>

#include <cstring>
#include <memory>

namespace orv::platform {

namespace {

const SecretSchema* token_schema() {
  static const SecretSchema schema = {
      "com.quillfen.mirvane.Credential",
      SECRET_SCHEMA_NONE,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct HashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct ValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};

using ErrorPtr = std::unique_ptr<GError, ErrorFree>;
using ServicePtr = std::unique_ptr<SecretService, ObjectUnref>;
using AttributesPtr = std::unique_ptr<GHashTable, HashTableUnref>;
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

CredentialError error_of(CredentialErrorKind kind, const GError* error, const char* fallback) {
  return {kind, error && error->message ? std::string(error->message) : std::string(fallback)};
}

// "Opening the entry": reaching the Secret Service with a session for
// transferring secrets. Failing here is the store being unavailable.
std::expected<ServicePtr, CredentialError> open_service() {
  GError* raw = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw);
  ErrorPtr error(raw);
  if (!service)
    return std::unexpected(error_of(CredentialErrorKind::Unavailable, error.get(),
                                    "the Secret Service is not reachable"));
  return ServicePtr(service);
}

AttributesPtr attributes_for(const std::string& service, const std::string& user) {
  // The table borrows the strings; they outlive every call below.
  GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(table, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
  g_hash_table_insert(table, const_cast<char*>("user"), const_cast<char*>(user.c_str()));
  return AttributesPtr(table);
}

class SecretServiceStore final : public CredentialStore {
 public:
  std::expected<std::vector<uint8_t>, CredentialError> read(const std::string& service,
                                                            const std::string& user) override {
    auto secret_service = open_service();
    if (!secret_service) return std::unexpected(secret_service.error());
    auto attributes = attributes_for(service, user);
    GError* raw = nullptr;
    ValuePtr value(secret_service_lookup_sync(secret_service->get(), token_schema(), attributes.get(),
                                              nullptr, &raw));
    ErrorPtr error(raw);
    if (error) return std::unexpected(error_of(CredentialErrorKind::Other, error.get(), "lookup failed"));
    if (!value) return std::unexpected(CredentialError{CredentialErrorKind::NotFound, "no such entry"});
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    std::vector<uint8_t> blob(bytes, bytes + length);
    // The value's buffer is ours alone and about to be released: clear it first.
    sodium_memzero(const_cast<gchar*>(bytes), length);
    return blob;
  }

  std::expected<void, CredentialError> write(const std::string& service, const std::string& user,
                                             const std::vector<uint8_t>& blob) override {
    auto secret_service = open_service();
    if (!secret_service) return std::unexpected(secret_service.error());
    auto attributes = attributes_for(service, user);
    // secret_value_new copies the bytes; the copy is freed (and cleared by
    // libsecret's secure memory) with the value.
    ValuePtr value(secret_value_new(reinterpret_cast<const gchar*>(blob.data()),
                                    static_cast<gssize>(blob.size()), "application/octet-stream"));
    const std::string label = user + "." + service;
    GError* raw = nullptr;
    gboolean stored = secret_service_store_sync(secret_service->get(), token_schema(), attributes.get(),
                                                SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(),
                                                nullptr, &raw);
    ErrorPtr error(raw);
    if (!stored) return std::unexpected(error_of(CredentialErrorKind::Other, error.get(), "store failed"));
    return {};
  }

  std::expected<void, CredentialError> remove(const std::string& service, const std::string& user) override {
    auto secret_service = open_service();
    if (!secret_service) return std::unexpected(secret_service.error());
    auto attributes = attributes_for(service, user);
    GError* raw = nullptr;
    gboolean removed =
        secret_service_clear_sync(secret_service->get(), token_schema(), attributes.get(), nullptr, &raw);
    ErrorPtr error(raw);
    if (error) return std::unexpected(error_of(CredentialErrorKind::Other, error.get(), "delete failed"));
    if (!removed) return std::unexpected(CredentialError{CredentialErrorKind::NotFound, "no such entry"});
    return {};
  }
};

}  // namespace

std::unique_ptr<CredentialStore> make_credential_store() { return std::make_unique<SecretServiceStore>(); }

}  // namespace orv::platform
