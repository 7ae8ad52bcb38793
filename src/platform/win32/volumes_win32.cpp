// Drive letters, their labels and the two ways of ejecting: a removable drive
// through its volume device (lock, dismount, allow removal, eject), any other
// through the Plug and Play eject of its disk's device node.
#include <windows.h>

#include <cfgmgr32.h>
#include <devpropdef.h>
#include <winioctl.h>

#include <array>
#include <vector>

#include "platform/volumes.hpp"
#include "platform/win32/win32_support.hpp"

namespace orv::platform {

namespace {

using win32::Handle;
using win32::narrow;
using win32::widen;

// {53F56307-B6BF-11D0-94F2-00A0C91EFB8B}
GUID disk_interface_class() { return {0x53F56307, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}}; }
// DEVPKEY_Device_InstanceId: {78C34FC8-104A-4ACA-9EA4-524D52996E57}, 256
DEVPROPKEY instance_id_key() {
  return {{0x78C34FC8, 0x104A, 0x4ACA, {0x9E, 0xA4, 0x52, 0x4D, 0x52, 0x99, 0x6E, 0x57}}, 256};
}

// Windows 8's CM_Get_Device_Interface_PropertyW, which the SDK headers here
// do not declare; looked up at run time.
using GetInterfacePropertyFn = CONFIGRET(WINAPI*)(LPCWSTR, const DEVPROPKEY*, DEVPROPTYPE*, PBYTE, PULONG, ULONG);
// Resolved once per process by the static initializer. It is null when cfgmgr32.dll or the
// function cannot be found, and in that case find_disk_devnode never matches a disk. The module is
// never unloaded, so the pointer stays valid.
GetInterfacePropertyFn interface_property_function() {
  static const GetInterfacePropertyFn function = [] {
    HMODULE module = ::LoadLibraryW(L"cfgmgr32.dll");
    if (!module) return GetInterfacePropertyFn{};
    return reinterpret_cast<GetInterfacePropertyFn>(
        reinterpret_cast<void*>(::GetProcAddress(module, "CM_Get_Device_Interface_PropertyW")));
  }();
  return function;
}

// No "insert a disk" message box for an empty drive while the scan runs.
class QuietErrorMode {
 public:
  // Keeps the thread's previous mode so that the destructor can restore it when the scan leaves
  // scope, including on an early return.
  QuietErrorMode() { ::SetThreadErrorMode(SEM_FAILCRITICALERRORS, &previous_); }
  ~QuietErrorMode() { ::SetThreadErrorMode(previous_, nullptr); }

 private:
  DWORD previous_ = 0;
};

// \\.\E: for E:\ (every trailing backslash removed).
std::wstring volume_device_path(const std::string& root) {
  std::string drive = root;
  while (!drive.empty() && drive.back() == '\\') drive.pop_back();
  return widen("\\\\.\\" + drive);
}

// Both share modes are granted so the open does not clash with others using the device. Access 0
// opens the device only for queries such as the device-number control.
Handle open_device_path(const std::wstring& path, DWORD access) {
  return Handle(::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr));
}

// Returns the type and number of the storage device behind a handle. A volume and a disk belong
// together when both fields agree.
std::optional<STORAGE_DEVICE_NUMBER> get_device_number(HANDLE device) {
  STORAGE_DEVICE_NUMBER number{};
  DWORD returned = 0;
  if (!::DeviceIoControl(device, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof(number), &returned,
                         nullptr))
    return std::nullopt;
  return number;
}

// Maps a drive root to its disk's device node. It takes the volume's device number, lists every
// present disk interface, picks the disk with the same type and number, reads that disk's instance
// ID and locates the node from it. Null when any step fails or when no disk matches.
std::optional<DEVINST> find_disk_devnode(const std::string& root) {
  STORAGE_DEVICE_NUMBER wanted{};
  {
    // The volume handle is closed at the end of this block, before any disk is opened.
    Handle volume = open_device_path(volume_device_path(root), 0);
    if (!volume) return std::nullopt;
    auto number = get_device_number(volume.get());
    if (!number) return std::nullopt;
    wanted = *number;
  }
  GUID disk_class = disk_interface_class();
  std::vector<wchar_t> list;
  // The size query and the list read are separate calls, so a disk that arrives between them makes
  // the buffer too small. The loop repeats both calls until the list fits.
  for (;;) {
    ULONG length = 0;
    if (::CM_Get_Device_Interface_List_SizeW(&length, &disk_class, nullptr, CM_GET_DEVICE_INTERFACE_LIST_PRESENT) !=
        CR_SUCCESS)
      return std::nullopt;
    list.assign(length, L'\0');
    CONFIGRET result = ::CM_Get_Device_Interface_ListW(&disk_class, nullptr, list.data(), length,
                                                       CM_GET_DEVICE_INTERFACE_LIST_PRESENT);
    if (result == CR_BUFFER_SMALL) continue;  // the list grew meanwhile
    if (result != CR_SUCCESS) return std::nullopt;
    break;
  }
  auto get_property = interface_property_function();
  // The list is a run of NUL-terminated paths, ended by an empty one. The loop also stops at the
  // buffer's end.
  for (const wchar_t* path = list.data(); path < list.data() + list.size() && *path; path += wcslen(path) + 1) {
    Handle disk = open_device_path(path, 0);
    if (!disk) continue;
    auto number = get_device_number(disk.get());
    if (!number || number->DeviceType != wanted.DeviceType || number->DeviceNumber != wanted.DeviceNumber) continue;
    // Without the run-time property function no instance ID can be read, so a matching disk is
    // passed over.
    if (!get_property) continue;
    std::array<wchar_t, 260> instance_id{};
    ULONG size = static_cast<ULONG>(instance_id.size() * sizeof(wchar_t));
    DEVPROPTYPE type = 0;
    DEVPROPKEY key = instance_id_key();
    if (get_property(path, &key, &type, reinterpret_cast<PBYTE>(instance_id.data()), &size, 0) != CR_SUCCESS)
      continue;
    // The disk's handle is closed before its node is located.
    disk.reset();
    DEVINST node = 0;
    if (::CM_Locate_DevNodeW(&node, instance_id.data(), CM_LOCATE_DEVNODE_NORMAL) == CR_SUCCESS) return node;
  }
  return std::nullopt;
}

// Reads a devnode registry property as a 32-bit value. Null when the read fails or when the value
// has a different size.
std::optional<ULONG> devnode_dword(DEVINST node, ULONG property) {
  ULONG value = 0;
  ULONG length = sizeof(value);
  ULONG type = 0;
  if (::CM_Get_DevNode_Registry_PropertyW(node, property, &type, &value, &length, 0) != CR_SUCCESS ||
      length != sizeof(value))
    return std::nullopt;
  return value;
}

// True when the node's capabilities carry the removable bit. Also false when the capabilities
// cannot be read.
bool removable_capable(DEVINST node) {
  auto capabilities = devnode_dword(node, CM_DRP_CAPABILITIES);
  return capabilities && (*capabilities & CM_DEVCAP_REMOVABLE);
}

// A device control call with no output. A failure carries the system's error text.
Status device_control(HANDLE volume, DWORD code, void* input, DWORD input_size) {
  DWORD returned = 0;
  if (!::DeviceIoControl(volume, code, input, input_size, nullptr, 0, &returned, nullptr))
    return fail(win32::last_error_text());
  return {};
}

class Win32RemovableVolume final : public RemovableVolume {
 public:
  // Owns the handle that open_volume opened for reading and writing. Each step below is one
  // control code sent on that handle, and the steps run in the order lock, dismount, allow
  // removal, eject.
  explicit Win32RemovableVolume(Handle volume) : volume_(std::move(volume)) {}

  // Refused while files are open on the volume; the caller tries again.
  std::expected<void, EjectRefusal> lock() override {
    if (auto done = device_control(volume_.get(), FSCTL_LOCK_VOLUME, nullptr, 0); !done)
      return std::unexpected(EjectRefusal{true, done.error(), false});
    return {};
  }
  Status dismount() override { return device_control(volume_.get(), FSCTL_DISMOUNT_VOLUME, nullptr, 0); }
  Status allow_removal() override {
    PREVENT_MEDIA_REMOVAL prevent{};
    prevent.PreventMediaRemoval = FALSE;
    return device_control(volume_.get(), IOCTL_STORAGE_MEDIA_REMOVAL, &prevent, sizeof(prevent));
  }
  Status eject() override { return device_control(volume_.get(), IOCTL_STORAGE_EJECT_MEDIA, nullptr, 0); }

 private:
  // (Existing comment covers the field; no addition.)
  Handle volume_;  // closing it releases the lock
};

class Win32DiskDevice final : public DiskDevice {
 public:
  explicit Win32DiskDevice(DEVINST disk) : disk_(disk) {}

  // Whether the disk's parent node reports itself removable. False when there is no parent.
  bool parent_removable() override {
    DEVINST parent = 0;
    return ::CM_Get_Parent(&parent, disk_, 0) == CR_SUCCESS && removable_capable(parent);
  }
  bool disk_removable() override { return removable_capable(disk_); }

  // Every failure counts as open files: a veto is how Windows refuses an
  // eject while handles are open, and no other reason is reported.
  std::expected<void, EjectRefusal> request_eject(EjectNode which) override {
    // Ejects the disk's own node, or its parent when asked. A parent that cannot be found is
    // reported the same way as a veto.
    DEVINST node = disk_;
    if (which == EjectNode::Parent && ::CM_Get_Parent(&node, disk_, 0) != CR_SUCCESS)
      return std::unexpected(EjectRefusal{true, "CM_Get_Parent failed", false});
    PNP_VETO_TYPE veto = PNP_VetoTypeUnknown;
    std::array<wchar_t, 260> veto_name{};
    CONFIGRET result = ::CM_Request_Device_EjectW(node, &veto, veto_name.data(), static_cast<ULONG>(veto_name.size()), 0);
    // A success code alone is not enough: any veto type other than unknown means the eject was
    // refused.
    if (result == CR_SUCCESS && veto == PNP_VetoTypeUnknown) return {};
    return std::unexpected(EjectRefusal{true, "the eject was vetoed", false});
  }

 private:
  DEVINST disk_;
};

class Win32VolumeApi final : public VolumeApi {
 public:
  std::vector<DriveRoot> drive_roots() override {
    QuietErrorMode quiet;
    std::vector<DriveRoot> roots;
    const DWORD mask = ::GetLogicalDrives();
    for (int letter = 0; letter < 26; ++letter) {
      if (!(mask & (1u << letter))) continue;
      std::string root = std::string(1, static_cast<char>('A' + letter)) + ":\\";
      roots.push_back({root, drive_type(root)});
    }
    return roots;
  }

  DriveType drive_type(const std::string& root) override {
    // The Windows result is cast straight into DriveType, so that enum's values have to match the
    // system's drive type numbers.
    return static_cast<DriveType>(::GetDriveTypeW(widen(root).c_str()));
  }

  // Returns an empty LabelRead when the volume cannot be read, for example an empty drive. Returns
  // a read with no label when the volume has no label.
  LabelRead read_volume_label(const std::string& root) override {
    QuietErrorMode quiet;
    std::array<wchar_t, 256> label{};
    if (!::GetVolumeInformationW(widen(root).c_str(), label.data(), static_cast<DWORD>(label.size()), nullptr,
                                 nullptr, nullptr, nullptr, 0))
      return {};
    // The label's length up to its terminator, capped at the buffer's size.
    size_t length = 0;
    while (length < label.size() && label[length]) ++length;
    if (length == 0) return {true, std::nullopt};
    return {true, narrow(std::wstring_view(label.data(), length))};
  }

  // A fixed answer; the system is not queried.
  std::string default_system_drive() override { return "C:"; }

  // True only when the disk's removal policy expects the disk to be removed, either orderly or by
  // surprise. False when the disk node or its policy cannot be found.
  bool disk_expects_removal(const std::string& root) override {
    auto node = find_disk_devnode(root);
    if (!node) return false;
    auto policy = devnode_dword(*node, CM_DRP_REMOVAL_POLICY);
    return policy && (*policy == CM_REMOVAL_POLICY_EXPECT_ORDERLY_REMOVAL ||
                      *policy == CM_REMOVAL_POLICY_EXPECT_SURPRISE_REMOVAL);
  }

  Result<std::unique_ptr<RemovableVolume>> open_volume(const std::string& root) override {
    // Unlike the query-only opens above, this open asks for read and write access, and the lock,
    // dismount and eject calls are later made on this handle.
    Handle volume = open_device_path(volume_device_path(root), GENERIC_READ | GENERIC_WRITE);
    if (!volume) return fail(win32::last_error_text());
    return std::make_unique<Win32RemovableVolume>(std::move(volume));
  }

  // Null when no device node matches the drive's disk.
  std::unique_ptr<DiskDevice> find_disk(const std::string& root) override {
    auto node = find_disk_devnode(root);
    if (!node) return nullptr;
    return std::make_unique<Win32DiskDevice>(*node);
  }
};

}  // namespace

// Each call returns a new object that holds no state of its own.
std::unique_ptr<VolumeApi> make_volume_api() { return std::make_unique<Win32VolumeApi>(); }

}  // namespace orv::platform
