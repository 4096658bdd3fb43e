// What the install-path window decides, as pure functions: the install
// folder made of the folder the player picked, and the colour of the free
// space line.
//
//   JoinInstallFolder(L"/srv/g")   -> L"/srv/g/Varnholt Game"
//   JoinInstallFolder(L"/")        -> L"/Varnholt Game"
//   FreeSpaceColor(3ull << 30)     -> L"red"
//
// Thread rules: none (pure).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The game always goes into this subfolder of the folder the player picks
// (the default game folder has the same name).
inline constexpr wchar_t kInstallFolderName[] = L"Varnholt Game";
// The longest install folder the launcher takes, in characters: what the
// game's own files allow for a folder.
inline constexpr size_t kMaxInstallFolderLength = 259;

// `chosen`, a "/" unless it ends in one already, then "Varnholt Game".
// None for an empty folder or when the result is longer than
// kMaxInstallFolderLength: such a folder is refused, never cut.
std::optional<std::wstring> JoinInstallFolder(const std::wstring& chosen);

// The free space line's colour: "red" below 4 GiB available, else "graya2".
const wchar_t* FreeSpaceColor(uint64_t availableBytes);
