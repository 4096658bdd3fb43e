#include "platform/browser/webkit_library.h"

#include <dlfcn.h>

#include <cstdlib>

namespace {

constexpr char kWebKitSoname[] = "libwebkit2gtk-4.1.so.0";

WebKitLibrary* loaded = nullptr;

}  // namespace

const WebKitLibrary* WebKitLibrary::Load(std::string* error) {
  if (loaded != nullptr) return loaded;
  void* handle = ::dlopen(kWebKitSoname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    *error = why != nullptr ? why : kWebKitSoname;
    return nullptr;
  }
  WebKitLibrary table;
#define LAUNCHER_WEBKIT_FIND(name)                                                       \
  table.name = reinterpret_cast<decltype(table.name)>(::dlsym(handle, "webkit_" #name)); \
  if (table.name == nullptr) {                                                           \
    *error = std::string(kWebKitSoname) + " has no webkit_" #name;                       \
    return nullptr;                                                                      \
  }
  LAUNCHER_WEBKIT_FUNCTIONS(LAUNCHER_WEBKIT_FIND)
#undef LAUNCHER_WEBKIT_FIND
  // Kept to the end of the process, with the library.
  static WebKitLibrary kept;
  kept = table;
  loaded = &kept;
  return loaded;
}

const WebKitLibrary& WebKitLibrary::Get() {
  if (loaded == nullptr) std::abort();
  return *loaded;
}

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's leak check at exit crashes reading the dynamic
// TLS of libraries loaded with dlopen (WebKit's threads) while it intercepts
// __tls_get_addr, a fault of the sanitizer runtime: that interception is
// off in the sanitizer builds that hold this file. ASAN_OPTIONS still
// overrides it.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif
