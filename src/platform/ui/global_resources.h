// The kit's process-wide resources, filled at UI start-up from "global.xml"
// and by the launcher's start-up code: the resource path, the text-colour
// map, the global class map, the colours of the `Global` element, the text
// lookup hook (the string table resolves text ids through it each time a
// control paints), the global create-control callback and the attribute
// and image hooks.
//
//   ui::SetResourcePath(L"resources/themes/default/");
//   ui::AddTextColor(L"white", 0xFFFFFFFF);
//   ui::SetTextLookup([](std::wstring_view id) { return StringTable::Get(id); });
//   std::optional<uint32_t> c = ui::FindTextColor(L"white");
//
// Thread rules: Runs on thread 0, except LookupText, which calls the hook on
// the calling thread (the hook's owner makes it safe from other threads).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ui {

class Control;
class Window;

// A class: attribute (name, value) pairs, applied in order.
using AttributeList = std::vector<std::pair<std::wstring, std::wstring>>;

// Makes a control for a markup element name the kit does not know; null
// when the callback does not know it either.
using CreateControlCallback = std::function<std::unique_ptr<Control>(std::wstring_view elementName)>;

// Resolves a text id to its text; "" when the id is unknown.
using TextLookup = std::function<std::wstring(std::wstring_view textId)>;

// The skin folder, ending in "/" (a path the kit reads its documents from:
// the archive entry of that name when an archive is open, else the disk).
void SetResourcePath(std::wstring path);
const std::wstring& GetResourcePath();

void AddTextColor(std::wstring name, uint32_t argb);  // a later value replaces
std::optional<uint32_t> FindTextColor(std::wstring_view name);
// A colour attribute's value: "#AARRGGBB" as a number, else a name of the
// text-colour map; nullopt for an empty text or a name the map lacks.
std::optional<uint32_t> ResolveColor(std::wstring_view value);
void ClearTextColors();

void AddGlobalClass(std::wstring name, AttributeList attributes);  // a later one replaces
const AttributeList* FindGlobalClass(std::wstring_view name);
void ClearGlobalClasses();

// Colours named by the `Global` element's attributes (colour names or
// "#AARRGGBB"); the label draws with the default font colour when its own
// normal text colour is empty.
struct GlobalColors {
  std::wstring defaultFontColor;
  std::wstring disabledFontColor;
  std::wstring linkFontColor;
  std::wstring linkHoverFontColor;
  std::wstring selectedColor;
};
GlobalColors& GetGlobalColors();

void SetTextLookup(TextLookup lookup);
std::wstring LookupText(std::wstring_view textId);

void SetGlobalCreateControlCallback(CreateControlCallback callback);
const CreateControlCallback& GetGlobalCreateControlCallback();

// Hooks for code built on the kit that acts on markup attributes the kit
// reads and keeps without acting on them. Each is empty until set; null
// removes it.
//
// Called by Control::ApplyMarkupAttribute for every attribute the control
// keeps (GetKeptAttribute has the value already).
using AttributeHook = std::function<void(Control& control, std::wstring_view name, std::wstring_view value)>;
void SetAttributeHook(AttributeHook hook);
const AttributeHook& GetAttributeHook();

// Called by Window::ApplyWindowAttribute for every window attribute, after
// the window applied or kept it.
using WindowAttributeHook = std::function<void(Window& window, std::wstring_view name, std::wstring_view value)>;
void SetWindowAttributeHook(WindowAttributeHook hook);
const WindowAttributeHook& GetWindowAttributeHook();

// Text anti-aliasing of every text drawn (grey-scale when on, the font
// system's defaults when off). Off until set.
void SetTextAntialias(bool enabled);
bool IsTextAntialias();

// Empties the colour and class maps and the Global colours (a reload reads
// "global.xml" again). The font registry and the image cache have their own.
void ClearGlobalResources();

}  // namespace ui
