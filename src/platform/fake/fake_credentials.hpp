// An in-memory credential store for tests, with failures that a test can
// switch on per operation and user name.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/services.hpp"

namespace orv::platform {

class FakeCredentialStore final : public CredentialStore {
 public:
  std::expected<std::vector<uint8_t>, CredentialError> read(const std::string& service,
                                                            const std::string& user) override;
  std::expected<void, CredentialError> write(const std::string& service, const std::string& user,
                                             const std::vector<uint8_t>& blob) override;
  std::expected<void, CredentialError> remove(const std::string& service, const std::string& user) override;

  // ---- test controls ----
  // Every operation fails as if the store could not be reached.
  void set_unavailable(bool unavailable);
  // Every operation fails as a store that did not answer within its limit.
  void set_not_answering(bool not_answering);
  // Operations for this user name fail with an "Other" error.
  void fail_reads_for(const std::string& user);
  void fail_writes_for(const std::string& user);
  void fail_removes_for(const std::string& user);
  // Puts or peeks at a blob directly, bypassing failures.
  void put_blob(const std::string& service, const std::string& user, std::vector<uint8_t> blob);
  std::optional<std::vector<uint8_t>> blob(const std::string& service, const std::string& user) const;
  size_t entry_count() const;
  // Number of write() calls, failed ones included.
  size_t write_calls() const;

 private:
  using Key = std::pair<std::string, std::string>;
  mutable std::mutex mutex_;
  std::map<Key, std::vector<uint8_t>> entries_;
  bool unavailable_ = false;
  bool not_answering_ = false;
  std::set<std::string> failing_reads_;
  std::set<std::string> failing_writes_;
  std::set<std::string> failing_removes_;
  size_t write_calls_ = 0;
};

}  // namespace orv::platform
