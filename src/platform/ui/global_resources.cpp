/*
 * Holds the kit's process-wide settings in one function-local Globals object, with the antialias
 * flag apart from it as an atomic. Setters replace a stored value, and getters mostly return
 * references into that object, so callers see later changes. ResolveColor ties the colour map to
 * literal hex values, while LookupText forwards to whichever hook is installed.
 */
#include "platform/ui/global_resources.h"

#include <atomic>
#include <map>

#include "platform/base/thread_check.h"
#include "platform/ui/markup_values.h"

namespace ui {

namespace {

struct Globals {
  std::wstring resourcePath;
  std::map<std::wstring, uint32_t, std::less<>> colors;
  std::map<std::wstring, AttributeList, std::less<>> classes;
  GlobalColors globalColors;
  TextLookup lookup;
  CreateControlCallback createControl;
  AttributeHook attributeHook;
  WindowAttributeHook windowAttributeHook;
};

Globals& G() {
  static Globals g;
  return g;
}

std::atomic<bool> g_antialias{false};

}  // namespace

void SetResourcePath(std::wstring path) {
  NBASE_CHECK_THREAD(0);
  G().resourcePath = std::move(path);
}
const std::wstring& GetResourcePath() { return G().resourcePath; }

void AddTextColor(std::wstring name, uint32_t argb) { G().colors[std::move(name)] = argb; }

std::optional<uint32_t> FindTextColor(std::wstring_view name) {
  auto it = G().colors.find(name);
  if (it == G().colors.end()) return std::nullopt;
  return it->second;
}

// The first character decides: a value starting with "#" goes to ParseHexColor and is never looked
// up as a name, anything else is searched in the colour map.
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

// The pointer refers to the map's own entry. Adding other classes leaves it valid, adding the same
// name changes the list behind it, and ClearGlobalClasses ends it.
const AttributeList* FindGlobalClass(std::wstring_view name) {
  auto it = G().classes.find(name);
  return it == G().classes.end() ? nullptr : &it->second;
}

void ClearGlobalClasses() {
  NBASE_CHECK_THREAD(0);
  G().classes.clear();
}

GlobalColors& GetGlobalColors() { return G().globalColors; }

void SetTextLookup(TextLookup lookup) {
  NBASE_CHECK_THREAD(0);
  G().lookup = std::move(lookup);
}

std::wstring LookupText(std::wstring_view textId) {
  const TextLookup& lookup = G().lookup;
  // An empty hook is tested first because calling an empty std::function throws; the result is
  // then an empty text.
  return lookup ? lookup(textId) : std::wstring();
}

void SetGlobalCreateControlCallback(CreateControlCallback callback) {
  NBASE_CHECK_THREAD(0);
  G().createControl = std::move(callback);
}

const CreateControlCallback& GetGlobalCreateControlCallback() { return G().createControl; }

void SetAttributeHook(AttributeHook hook) {
  NBASE_CHECK_THREAD(0);
  G().attributeHook = std::move(hook);
}
const AttributeHook& GetAttributeHook() { return G().attributeHook; }

void SetWindowAttributeHook(WindowAttributeHook hook) {
  NBASE_CHECK_THREAD(0);
  G().windowAttributeHook = std::move(hook);
}
const WindowAttributeHook& GetWindowAttributeHook() { return G().windowAttributeHook; }


void SetTextAntialias(bool enabled) { g_antialias.store(enabled); }
bool IsTextAntialias() { return g_antialias.load(); }

// The resource path, the hooks and the antialias flag survive this. The colours are assigned in
// place, so a reference from GetGlobalColors stays valid and reads empty names afterwards.
void ClearGlobalResources() {
  ClearTextColors();
  ClearGlobalClasses();
  G().globalColors = GlobalColors{};
}

}  // namespace ui
