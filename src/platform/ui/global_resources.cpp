#include "platform/ui/global_resources.h"

#include <atomic>
#include <map>

#include "platform/base/thread_check.h"
#include "platform/ui/markup_values.h"

namespace ui {

namespace {

struct Globals {
  std::wstring resource_path;
  std::map<std::wstring, uint32_t, std::less<>> colors;
  std::map<std::wstring, AttributeList, std::less<>> classes;
  GlobalColors global_colors;
  TextLookup lookup;
  CreateControlCallback create_control;
  AttributeHook attribute_hook;
  WindowAttributeHook window_attribute_hook;
};

Globals& G() {
  static Globals g;
  return g;
}

std::atomic<bool> g_antialias{false};

}  // namespace

void SetResourcePath(std::wstring path) {
  NBASE_CHECK_THREAD(0);
  G().resource_path = std::move(path);
}
const std::wstring& GetResourcePath() { return G().resource_path; }

void AddTextColor(std::wstring name, uint32_t argb) { G().colors[std::move(name)] = argb; }

std::optional<uint32_t> FindTextColor(std::wstring_view name) {
  auto it = G().colors.find(name);
  if (it == G().colors.end()) return std::nullopt;
  return it->second;
}

std::optional<uint32_t> ResolveColor(std::wstring_view value) {
  if (value.empty()) return std::nullopt;
  if (value[0] == L'#') return ParseHexColor(value);
  return FindTextColor(value);
}

void ClearTextColors() {
  NBASE_CHECK_THREAD(0);
  G().colors.clear();
}

void AddGlobalClass(std::wstring name, AttributeList attributes) {
  G().classes[std::move(name)] = std::move(attributes);
}

const AttributeList* FindGlobalClass(std::wstring_view name) {
  auto it = G().classes.find(name);
  return it == G().classes.end() ? nullptr : &it->second;
}

void ClearGlobalClasses() {
  NBASE_CHECK_THREAD(0);
  G().classes.clear();
}

GlobalColors& GetGlobalColors() { return G().global_colors; }

void SetTextLookup(TextLookup lookup) {
  NBASE_CHECK_THREAD(0);
  G().lookup = std::move(lookup);
}

std::wstring LookupText(std::wstring_view text_id) {
  const TextLookup& lookup = G().lookup;
  return lookup ? lookup(text_id) : std::wstring();
}

void SetGlobalCreateControlCallback(CreateControlCallback callback) {
  NBASE_CHECK_THREAD(0);
  G().create_control = std::move(callback);
}

const CreateControlCallback& GetGlobalCreateControlCallback() { return G().create_control; }

void SetAttributeHook(AttributeHook hook) {
  NBASE_CHECK_THREAD(0);
  G().attribute_hook = std::move(hook);
}
const AttributeHook& GetAttributeHook() { return G().attribute_hook; }

void SetWindowAttributeHook(WindowAttributeHook hook) {
  NBASE_CHECK_THREAD(0);
  G().window_attribute_hook = std::move(hook);
}
const WindowAttributeHook& GetWindowAttributeHook() { return G().window_attribute_hook; }


void SetTextAntialias(bool enabled) { g_antialias.store(enabled); }
bool IsTextAntialias() { return g_antialias.load(); }

void ClearGlobalResources() {
  ClearTextColors();
  ClearGlobalClasses();
  G().global_colors = GlobalColors{};
}

}  // namespace ui
