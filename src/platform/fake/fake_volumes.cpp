/*
 * Keeps a scripted in-memory list of drives for tests and records every volume and device call as
 * text. The volume and disk objects hold only a reference to the api and a root, and look the
 * drive up again on each call, so edits a test makes after opening still take effect. Counters
 * such as busy_locks and refused_ejects go down on each refusal, while the optional error strings
 * fail every call for as long as they are set.
 */
#include "platform/fake/fake_volumes.hpp"

namespace orv::platform {

namespace {

class FakeRemovable : public RemovableVolume {
 public:
  FakeRemovable(FakeVolumeApi& api, std::string root) : api_(api), root_(std::move(root)) {}
  // A lock_error is checked first and is returned on every call without using up busy_locks;
  // otherwise, with busy_locks = 2, the first two calls are refused as busy and the third
  // succeeds.
  std::expected<void, EjectRefusal> lock() override {
    api_.record("lock " + root_);
    FakeDrive* d = api_.drive(root_);
    if (d->lock_error) return std::unexpected(EjectRefusal{false, *d->lock_error, d->not_allowed});
    if (d->busy_locks > 0) {
      --d->busy_locks;
      return std::unexpected(EjectRefusal{true, "Device or resource busy (os error 16)", false});
    }
    return {};
  }
  Status dismount() override { return step("dismount", api_.drive(root_)->dismount_error); }
  Status allow_removal() override { return step("allow", api_.drive(root_)->allow_removal_error); }
  Status eject() override { return step("eject", api_.drive(root_)->eject_error); }

 private:
  // Records the call before looking at the error, so the call list holds failed steps too; the
  // error is not cleared, so each later call fails the same way.
  Status step(const std::string& name, const std::optional<std::string>& error) {
    api_.record(name + " " + root_);
    if (error) return fail(*error);
    return {};
  }
  FakeVolumeApi& api_;
  std::string root_;
};

class FakeDisk : public DiskDevice {
 public:
  FakeDisk(FakeVolumeApi& api, std::string root) : api_(api), root_(std::move(root)) {}
  bool parent_removable() override { return api_.drive(root_)->parent_removable; }
  bool disk_removable() override { return api_.drive(root_)->disk_removable; }
  std::expected<void, EjectRefusal> request_eject(EjectNode node) override {
    api_.record(std::string("device-eject ") + (node == EjectNode::Parent ? "parent " : "disk ") + root_);
    FakeDrive* d = api_.drive(root_);
    // With refused_ejects = 1, the first eject on either node is refused ("busy" when ejects_busy
    // is set, else "refused") and the second succeeds.
    if (d->refused_ejects > 0) {
      --d->refused_ejects;
      return std::unexpected(EjectRefusal{d->ejects_busy, d->ejects_busy ? "busy" : "refused", d->not_allowed});
    }
    return {};
  }

 private:
  FakeVolumeApi& api_;
  std::string root_;
};

}  // namespace

std::vector<DriveRoot> FakeVolumeApi::drive_roots() {
  std::lock_guard lock(mutex_);
  std::vector<DriveRoot> roots;
  for (const FakeDrive& d : drives_) roots.push_back({d.root, d.type});
  return roots;
}

DriveType FakeVolumeApi::drive_type(const std::string& root) {
  FakeDrive* d = drive(root);
  return d ? d->type : DriveType::NoRootDir;
}

LabelRead FakeVolumeApi::read_volume_label(const std::string& root) {
  {
    std::lock_guard lock(mutex_);
    ++label_reads_;
  }
  FakeDrive* d = drive(root);
  // An unknown or unreadable drive gives a default-made LabelRead; a readable one reports true
  // with its label, which may itself be empty.
  if (!d || !d->readable) return {};
  return {true, d->label};
}

bool FakeVolumeApi::volume_readable(const std::string& root) {
  FakeDrive* d = drive(root);
  return d && d->readable;
}

int FakeVolumeApi::label_reads() const {
  std::lock_guard lock(mutex_);
  return label_reads_;
}

bool FakeVolumeApi::disk_expects_removal(const std::string& root) {
  FakeDrive* d = drive(root);
  return d && d->expects_removal;
}

Result<std::unique_ptr<RemovableVolume>> FakeVolumeApi::open_volume(const std::string& root) {
  // The open is recorded even when it then fails, so a test can see that it was tried.
  record("open " + root);
  FakeDrive* d = drive(root);
  if (!d) return fail("No such device (os error 19)");
  if (d->open_error) return fail(*d->open_error);
  return std::make_unique<FakeRemovable>(*this, root);
}

std::unique_ptr<DiskDevice> FakeVolumeApi::find_disk(const std::string& root) {
  record("find " + root);
  FakeDrive* d = drive(root);
  // Recorded and then refused for an unknown root or for one whose drive has has_disk false.
  if (!d || !d->has_disk) return nullptr;
  return std::make_unique<FakeDisk>(*this, root);
}

void FakeVolumeApi::set_drives(std::vector<FakeDrive> drives) {
  std::lock_guard lock(mutex_);
  drives_ = std::move(drives);
}

// Returns the first drive whose root matches; the pointer is into drives_, so it stays valid only
// until set_drives replaces the vector.
FakeDrive* FakeVolumeApi::drive(const std::string& root) {
  std::lock_guard lock(mutex_);
  for (FakeDrive& d : drives_)
    if (d.root == root) return &d;
  return nullptr;
}

std::vector<std::string> FakeVolumeApi::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void FakeVolumeApi::record(std::string call) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
}

}  // namespace orv::platform
