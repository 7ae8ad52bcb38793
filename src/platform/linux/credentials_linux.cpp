// Credential store on the Secret Service (libsecret): one item per
// (service, user) in the default collection, the blob stored as raw bytes.
//
// libsecret's blocking calls wait as long as the bus lets them: a keyring that
// the bus can start but that never takes its name holds each call some 25 s,
// and cancelling does not end the wait for the service to start. So every
// call runs on a worker thread of its own and the caller waits for it only up
// to the limit; a worker past it finishes (and clears what it holds) alone.
#include "platform/credentials.hpp"

#include <libsecret/secret.h>
#include <sodium.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <fmt/format.h>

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

class BlockingSecretServiceStore final : public CredentialStore {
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

std::string limit_text(std::chrono::milliseconds limit) {
  if (limit.count() % 1000 == 0) return fmt::format("{} s", limit.count() / 1000);
  return fmt::format("{} ms", limit.count());
}

// What a worker hands back: the outcome, or that the caller stopped waiting.
template <typename Outcome>
struct Handover {
  std::mutex mutex;
  std::condition_variable done;
  std::optional<Outcome> outcome;
  bool abandoned = false;
};

// Runs `call` on a worker thread and waits for it up to `limit`. `clear`
// wipes an outcome nobody takes any more.
template <typename Outcome>
Outcome within_limit(std::chrono::milliseconds limit, std::function<Outcome()> call,
                     std::function<void(Outcome&)> clear, Outcome no_answer) {
  auto handover = std::make_shared<Handover<Outcome>>();
  try {
    std::thread([handover, call = std::move(call), clear = std::move(clear)] {
      Outcome outcome = call();
      std::lock_guard lock(handover->mutex);
      if (handover->abandoned) {
        clear(outcome);
        return;
      }
      handover->outcome = std::move(outcome);
      handover->done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return no_answer;  // no thread to be had: the store is as good as silent
  }
  std::unique_lock lock(handover->mutex);
  if (!handover->done.wait_for(lock, limit, [&] { return handover->outcome.has_value(); })) {
    handover->abandoned = true;
    return no_answer;
  }
  return std::move(*handover->outcome);
}

class BoundedStore final : public CredentialStore {
 public:
  explicit BoundedStore(std::chrono::milliseconds limit)
      : limit_(limit), store_(std::make_shared<BlockingSecretServiceStore>()) {}

  std::expected<std::vector<uint8_t>, CredentialError> read(const std::string& service,
                                                            const std::string& user) override {
    using Outcome = std::expected<std::vector<uint8_t>, CredentialError>;
    return within_limit<Outcome>(
        limit_, [store = store_, service, user] { return store->read(service, user); },
        [](Outcome& outcome) {
          if (outcome) sodium_memzero(outcome->data(), outcome->size());
        },
        std::unexpected(no_answer()));
  }

  std::expected<void, CredentialError> write(const std::string& service, const std::string& user,
                                             const std::vector<uint8_t>& blob) override {
    using Outcome = std::expected<void, CredentialError>;
    // The worker's own copy of the secret, cleared once written.
    auto secret = std::make_shared<std::vector<uint8_t>>(blob);
    return within_limit<Outcome>(
        limit_,
        [store = store_, service, user, secret] {
          Outcome outcome = store->write(service, user, *secret);
          sodium_memzero(secret->data(), secret->size());
          return outcome;
        },
        [](Outcome&) {}, std::unexpected(no_answer()));
  }

  std::expected<void, CredentialError> remove(const std::string& service, const std::string& user) override {
    using Outcome = std::expected<void, CredentialError>;
    return within_limit<Outcome>(
        limit_, [store = store_, service, user] { return store->remove(service, user); }, [](Outcome&) {},
        std::unexpected(no_answer()));
  }

 private:
  CredentialError no_answer() const {
    return {CredentialErrorKind::NoAnswer, "the Secret Service did not answer within " + limit_text(limit_)};
  }

  std::chrono::milliseconds limit_;
  std::shared_ptr<BlockingSecretServiceStore> store_;
};

}  // namespace

std::unique_ptr<CredentialStore> make_credential_store(std::chrono::milliseconds answer_limit) {
  return std::make_unique<BoundedStore>(answer_limit);
}

}  // namespace orv::platform
