// Starting the UI kit for the launcher's skins, reloading it after a
// language switch or a skin update, and shutting it down.
//
//   OpenSkinArchive();
//   StartupUi(L"resources/", {}, L"themes/default", L"en");   // thread 0, once
//   LoadCommonConfig(...);                                    // the channel's data
//   ...
//   SetCurrentLanguage(L"vi");
//   ReloadSkinAndLanguage(L"", {});                           // windows repaint
//   ShutdownUi();
//
// StartupUi: resource path := root + theme + "/"; the create-control
// callback becomes the kit's global one; the DPI scale := the screen's DPI
// as a percentage of 96 (MulDiv rounding); the font slots are probed and the
// aliases "system" and "button" resolved through them; "global.xml" fills
// the font registry, the text colours and the classes; the string table is
// loaded (LoadLanguageAndOverrides) and becomes the kit's text lookup.
//
// ReloadSkinAndLanguage: fonts, colours, classes, cached documents and every
// tracked window's images are dropped, "global.xml" and the string table are
// read again, the callback runs, and every tracked window repaints.
//
// Thread rules: Runs on thread 0.
#pragma once

#include <functional>
#include <string>

#include "platform/ui/global_resources.h"

// See the header comment. `language` becomes CurrentLanguage.
void StartupUi(const std::wstring& resourceRoot, ui::CreateControlCallback callback, const std::wstring& theme,
               const std::wstring& language);

// See the header comment. An empty `resourceFolder` keeps the resource
// path; an empty `callback` is skipped.
void ReloadSkinAndLanguage(const std::wstring& resourceFolder, const std::function<void()>& callback);

// The string table from the language file of CurrentLanguage and the
// channel configuration's overrides, both swapped in at once. With an
// archive open the file is its entry (resource root + "lang/" + code +
// ".ini"), else the file on disk; when the archive lacks the entry, or the
// code is not safe, the table stays as it is. False then.
bool LoadLanguageAndOverrides();

// Closes the skin archive and empties the font registry, the colour and
// class maps, the document and image caches and the tracked windows' images.
void ShutdownUi();
