// Test support: sets (or unsets) an environment variable for the lifetime of
// the guard and puts the old state back afterwards.
//
//   ScopedEnvironmentVariable config("XDG_CONFIG_HOME", scratch.path().c_str());
//   ScopedEnvironmentVariable noLang("LANG", nullptr);   // unset meanwhile
//
// Thread rules: the environment is process-wide; use it only while the test
// runs no other threads that read it. Header-only so that it never becomes
// part of a product library.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

class ScopedEnvironmentVariable {
 public:
  // A null `value` unsets the variable.
  ScopedEnvironmentVariable(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    if (old != nullptr) old_ = old;
    if (value != nullptr) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~ScopedEnvironmentVariable() {
    if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
    else ::unsetenv(name_.c_str());
  }
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};
