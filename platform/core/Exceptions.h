// The framework reports failures as exceptions derived from Exception.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// A failing status of the browser control, with the control's description.
class EOleException : public Exception {
 public:
  EOleException(std::int32_t code, const std::string& description)
      : Exception(description), code_(code) {}
  std::int32_t ErrorCode() const { return code_; }

 private:
  std::int32_t code_;
};

// A stored form description that cannot be read or applied.
class EReadError : public Exception {
 public:
  using Exception::Exception;
};

// Status codes the browser wrapper raises.
constexpr std::int32_t E_FAIL_STATUS = static_cast<std::int32_t>(0x80004005u);
constexpr std::int32_t E_INVALIDARG_STATUS = static_cast<std::int32_t>(0x80070057u);
constexpr std::int32_t E_NOINTERFACE_STATUS = static_cast<std::int32_t>(0x80004002u);
