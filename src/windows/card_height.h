// The height a dialog's card grows to for its content: at least the
// skin's height, at most twice it, and no taller than the owner's client
// area when that is known and smaller (but never below the skin's height).
//
//   int h = FitCardHeight(320, 750, 212);   // 320: short text keeps the skin's height
//   int g = FitCardHeight(320, 500, 900);   // 500: the owner's client area limits it
//
// All values in pixels. An owner client height of 0 or less means none is
// known. Pure.
#pragma once

// REQUIRES: skinHeight > 0.
int FitCardHeight(int skinHeight, int ownerClientHeight, int contentHeight);
