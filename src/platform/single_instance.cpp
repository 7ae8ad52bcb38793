#include <filesystem>
#include <system_error>

#include "platform/single_instance.hpp"

namespace orv::platform {

namespace {

constexpr char kEscape = '\x1b';

// "|" separates the pieces, so one inside a piece travels as ESC "b", and ESC
// itself as ESC "e"; a piece without either is sent as it is.
void append_escaped(std::string& message, std::string_view piece) {
  for (char c : piece) {
    if (c == '|') {
      message += kEscape;
      message += 'b';
    } else if (c == kEscape) {
      message += kEscape;
      message += 'e';
    } else {
      message += c;
    }
  }
}

// ESC followed by anything else (an older sender's raw ESC) is kept as it came.
std::string unescape(std::string_view piece) {
  std::string out;
  out.reserve(piece.size());
  for (size_t i = 0; i < piece.size(); ++i) {
    if (piece[i] == kEscape && i + 1 < piece.size() && (piece[i + 1] == 'b' || piece[i + 1] == 'e')) {
      out += piece[i + 1] == 'b' ? '|' : kEscape;
      ++i;
    } else {
      out += piece[i];
    }
  }
  return out;
}

}  // namespace

std::string encode_second_launch(const SecondLaunch& launch) {
  std::string message;
  append_escaped(message, launch.working_folder);
  for (const auto& argument : launch.arguments) {
    message += '|';
    append_escaped(message, argument);
  }
  message += '\0';
  return message;
}

namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      out += char(lead);
      ++i;
      continue;
    }
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    size_t taken = 1;
    while (taken < length && i + taken < bytes.size()) {
      const auto byte = static_cast<unsigned char>(bytes[i + taken]);
      const bool valid = taken == 1 ? (byte >= low && byte <= high) : is_continuation(byte);
      if (!valid) break;
      ++taken;
    }
    if (taken == length)
      out.append(bytes.substr(i, length));
    else
      out += kReplacement;  // the lead and the continuation bytes that fitted
    i += taken;
  }
  return out;
}

SecondLaunch decode_second_launch(std::string_view message) {
  message = message.substr(0, message.find('\0'));
  const std::string text = utf8_lossy(message);
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    size_t bar = text.find('|', start);
    if (bar == std::string::npos) {
      pieces.push_back(unescape(std::string_view(text).substr(start)));
      break;
    }
    pieces.push_back(unescape(std::string_view(text).substr(start, bar - start)));
    start = bar + 1;
  }
  SecondLaunch launch;
  launch.working_folder = std::move(pieces.front());
  launch.arguments.assign(std::make_move_iterator(pieces.begin() + 1), std::make_move_iterator(pieces.end()));
  return launch;
}

std::string working_folder_text() {
  std::error_code error;
  auto folder = std::filesystem::current_path(error);
  if (error) return {};
  // The UTF-8 form on every platform (path::string() is the ANSI code page on Windows).
  const std::u8string utf8 = folder.u8string();
  std::string text(utf8.begin(), utf8.end());
  // Not valid Unicode: sent as empty text, like an unreadable folder.
  if (utf8_lossy(text) != text) return {};
  return text;
}

std::string single_instance_name(std::string_view identifier) { return std::string(identifier) + "-sim"; }

}  // namespace orv::platform
