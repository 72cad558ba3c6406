// The About box's layout: where each control stands and on what, its caption,
// font and tab order, and the three texts fixed when the program is built.
// Pixels at 96 dpi, never scaled; positions are left, top in the client area
// of the parent: Panel1, which fills the box's client area, or the box.
#pragma once

#include "app/layouts/item.h"
#include "resources/version.h"

#include <windows.h>

namespace quillmor::layouts::aboutfrm {

using layouts::Item;
using layouts::kFixed;
using layouts::kWindow;

// A font that differs from the box's default "MS Sans Serif" of 11 pixels.
struct Font {
    int height;
    bool bold;
    bool underline;
    COLORREF color;
};

// The program's name and version, from project(VERSION): "Quillmor v1.0 D4".
inline constexpr char kVersionLabel[] = QUILLMOR_PRODUCT_NAME " v" QUILLMOR_VERSION " D4";

// The texts that name this build: the release date (month's full English
// name, day, comma, four-digit year), the author and the author's address.
// The address is both Label7's caption and the mail link's recipient.
inline constexpr char kReleaseDate[] = "December 15, 2026";
inline constexpr char kAuthorName[] = "Quillmor Developers";
inline constexpr char kAuthorEmail[] = "quillmor-dev@example.org";

// The window: a fixed dialog frame without title-bar buttons or system menu.
inline constexpr const char* kCaption = "About";
inline constexpr int kClientWidth = 283, kClientHeight = 160;

//                             on        bounds               dock             anchors tab caption
inline constexpr Item Panel1  {kWindow,  {0, 0, 283, 160},     gui::Dock::Fill, kFixed, 0};
inline constexpr Item Bevel1  {&Panel1,  {56, 16, 169, 33},    gui::Dock::None, kFixed, 0};
inline constexpr Item Label1  {&Panel1,  {64, 24, 147, 20},    gui::Dock::None, kFixed, 0, kVersionLabel};
inline constexpr Item Label2  {&Panel1,  {56, 64, 44, 13},     gui::Dock::None, kFixed, 0, "Date:      "};
inline constexpr Item Label4  {&Panel1,  {104, 64, 75, 13},    gui::Dock::None, kFixed, 0, kReleaseDate};
inline constexpr Item Label3  {&Panel1,  {56, 80, 34, 13},     gui::Dock::None, kFixed, 0, "Author:"};
inline constexpr Item Label5  {&Panel1,  {104, 80, 43, 13},    gui::Dock::None, kFixed, 0, kAuthorName};
inline constexpr Item Label6  {&Panel1,  {56, 96, 28, 13},     gui::Dock::None, kFixed, 0, "Email:"};
inline constexpr Item Label7  {&Panel1,  {104, 96, 112, 13},   gui::Dock::None, kFixed, 0, kAuthorEmail};
inline constexpr Item BitBtn1 {&Panel1,  {96, 120, 75, 25},    gui::Dock::None, kFixed, 0, "OK"};

// The heading in black, the address as a link in pure blue.
inline constexpr Font kHeadingFont{16, true, false, RGB(0, 0, 0)};
inline constexpr Font kLinkFont{11, true, true, RGB(0, 0, 255)};

} // namespace quillmor::layouts::aboutfrm
