// The errors a disk gives when it was pulled, lost its medium or failed, told
// in the user's words: the system's own text for them ("Transport endpoint is
// not connected") says nothing to someone who just pulled a card.
//
// Safe from any thread.
#pragma once

#include <optional>
#include <string_view>
#include <system_error>

namespace orv::platform {

inline constexpr std::string_view DISK_GONE_TEXT = "disk çıkarıldı ya da bağlantısı kesildi";
inline constexpr std::string_view NO_MEDIUM_TEXT = "sürücüde kart yok";
inline constexpr std::string_view DISK_IO_ERROR_TEXT = "giriş/çıkış hatası — disk çıkarılmış ya da arızalı olabilir";

// One of the texts above for an error of a removed, empty or failing disk;
// nothing for any other error.
std::optional<std::string_view> disk_error_description(const std::error_code& error);

}  // namespace orv::platform
