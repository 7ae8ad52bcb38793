#include "platform/win32/long_paths_win32.hpp"

#include <vector>

namespace orv::platform::win32 {

namespace {

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool is_drive_letter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// "\" for "/", "." and ".." components resolved, doubled separators made one;
// `root` characters at the front (the drive or the share) are kept as they are.
std::wstring normalized(const std::wstring& path, size_t root) {
  std::wstring out = path.substr(0, root);
  std::vector<std::wstring> parts;
  size_t start = root;
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !is_separator(path[end])) ++end;
    std::wstring part = path.substr(start, end - start);
    if (part == L"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != L".") {
      parts.push_back(std::move(part));
    }
    start = end + 1;
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0 || out.empty() || !is_separator(out.back())) out += L'\\';
    out += parts[i];
  }
  if (parts.empty() && (out.empty() || !is_separator(out.back()))) out += L'\\';
  return out;
}

}  // namespace

std::wstring extended_length_path(const std::wstring& path) {
  if (path.size() < kOldPathLimit) return path;
  // "\\?\..." and "\\.\..." already bypass the old parsing.
  if (path.size() >= 4 && is_separator(path[0]) && is_separator(path[1]) && (path[2] == L'?' || path[2] == L'.') &&
      is_separator(path[3]))
    return path;
  if (path.size() >= 3 && is_drive_letter(path[0]) && path[1] == L':' && is_separator(path[2]))
    return L"\\\\?\\" + normalized(path.substr(0, 2) + L"\\" + path.substr(3), 3);
  if (path.size() >= 3 && is_separator(path[0]) && is_separator(path[1]) && !is_separator(path[2])) {
    // The server and share names are the root; a share path needs both.
    size_t server_end = 2;
    while (server_end < path.size() && !is_separator(path[server_end])) ++server_end;
    if (server_end + 1 >= path.size()) return path;
    size_t share_end = server_end + 1;
    while (share_end < path.size() && !is_separator(path[share_end])) ++share_end;
    std::wstring share = path.substr(2, server_end - 2);
    share += L'\\';
    share += path.substr(server_end + 1, share_end - server_end - 1);
    const size_t root = share.size() + 1;
    share += L'\\';
    if (share_end < path.size()) share += path.substr(share_end + 1);
    return L"\\\\?\\UNC\\" + normalized(share, root);
  }
  return path;  // relative, or relative to a drive's current folder
}

}  // namespace orv::platform::win32
