/*
 * Keeps blobs in a map keyed by service and user name, guarded by one mutex, and lets tests switch
 * on failures for the whole store or for one user per operation. Each operation checks
 * unavailability, then no answer, then the per-user failure, and only then touches the map.
 * Store-wide failures therefore mask per-user ones.
 */
#include "platform/fake/fake_credentials.hpp"

namespace orv::platform {

namespace {

// Each helper builds the error of one failure mode, and the kinds let callers tell an unreachable
// store from a silent or refusing one.
std::unexpected<CredentialError> unavailable() {
  return std::unexpected(CredentialError{CredentialErrorKind::Unavailable, "fake store unavailable"});
}
std::unexpected<CredentialError> no_answer() {
  return std::unexpected(CredentialError{CredentialErrorKind::NoAnswer, "the fake store did not answer within 5 s"});
}
std::unexpected<CredentialError> refused(const char* what) {
  return std::unexpected(CredentialError{CredentialErrorKind::Other, std::string("fake store refused the ") + what});
}

}  // namespace

std::expected<std::vector<uint8_t>, CredentialError> FakeCredentialStore::read(const std::string& service,
                                                                               const std::string& user) {
  std::lock_guard lock(mutex_);
  if (unavailable_) return unavailable();
  if (not_answering_) return no_answer();
  // Per-user failures match the user name in any service.
  if (failing_reads_.count(user)) return refused("read");
  auto it = entries_.find({service, user});
  if (it == entries_.end())
    return std::unexpected(CredentialError{CredentialErrorKind::NotFound, "no such entry"});
  return it->second;
}

std::expected<void, CredentialError> FakeCredentialStore::write(const std::string& service,
                                                                const std::string& user,
                                                                const std::vector<uint8_t>& blob) {
  std::lock_guard lock(mutex_);
  // Counted before the checks, so a refused or failed write still counts.
  ++write_calls_;
  if (unavailable_) return unavailable();
  if (not_answering_) return no_answer();
  if (failing_writes_.count(user)) return refused("write");
  // Writing an existing key replaces its blob.
  entries_[{service, user}] = blob;
  return {};
}

std::expected<void, CredentialError> FakeCredentialStore::remove(const std::string& service,
                                                                 const std::string& user) {
  std::lock_guard lock(mutex_);
  if (unavailable_) return unavailable();
  if (not_answering_) return no_answer();
  if (failing_removes_.count(user)) return refused("delete");
  // Removing an absent key reports NotFound, as a read of it does.
  if (entries_.erase({service, user}) == 0)
    return std::unexpected(CredentialError{CredentialErrorKind::NotFound, "no such entry"});
  return {};
}

void FakeCredentialStore::set_unavailable(bool value) {
  std::lock_guard lock(mutex_);
  unavailable_ = value;
}
void FakeCredentialStore::set_not_answering(bool value) {
  std::lock_guard lock(mutex_);
  not_answering_ = value;
}
// Once a failure is switched on for a user, nothing here switches it off.
void FakeCredentialStore::fail_reads_for(const std::string& user) {
  std::lock_guard lock(mutex_);
  failing_reads_.insert(user);
}
void FakeCredentialStore::fail_writes_for(const std::string& user) {
  std::lock_guard lock(mutex_);
  failing_writes_.insert(user);
}
void FakeCredentialStore::fail_removes_for(const std::string& user) {
  std::lock_guard lock(mutex_);
  failing_removes_.insert(user);
}
// put_blob and blob bypass every failure switch and the write counter.
void FakeCredentialStore::put_blob(const std::string& service, const std::string& user,
                                   std::vector<uint8_t> value) {
  std::lock_guard lock(mutex_);
  entries_[{service, user}] = std::move(value);
}
std::optional<std::vector<uint8_t>> FakeCredentialStore::blob(const std::string& service,
                                                              const std::string& user) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find({service, user});
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}
// Counts keys across all services.
size_t FakeCredentialStore::entry_count() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}
size_t FakeCredentialStore::write_calls() const {
  std::lock_guard lock(mutex_);
  return write_calls_;
}

}  // namespace orv::platform
