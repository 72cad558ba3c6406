// The main window's layout: the panel each control sits on, where it stands
// at the designed size, how it follows the window, its caption, hint and tab
// order. Pixels at 96 dpi, never scaled; positions are left, top in the
// parent's client area.
#pragma once

#include "app/layouts/item.h"

namespace quillmor::layouts::mainform {

using layouts::Item;
using layouts::kFixed;
using layouts::kWindow;
using layouts::kFollowRight;
using layouts::kStretchRight;
using gui::Dock;

// What each option button asks for: the text of the label beside it, and the
// button's name for screen readers and automation (the bulb is all it shows).
inline constexpr char kAllUsersText[] = "All users who have logged in since the LDB file was created.";
inline constexpr char kLoggedInText[] = "Only users  who are currently logged in.";
inline constexpr char kCorruptingText[] = "Only users who are causing the database file to be corrupt.";
inline constexpr char kCountText[] = "User count only.";

// The window: 346 x 373 outside leaves a client area of 338 x 327 under the
// caption and the menu bar. The smallest width is 343, not 346.
inline constexpr const char* kCaption = "Quillmor";
inline constexpr int kOuterWidth = 346, kOuterHeight = 373;
inline constexpr int kMinOuterWidth = 343, kMinOuterHeight = 373;

// selbtn and the bulbs but1 to but4 show a glyph alone: their caption is
// their name, for screen readers and automation, and is not drawn.
//                               on          bounds               dock         anchors        tab caption / hint / tag
inline constexpr Item Panel1     {kWindow,    {0, 0, 338, 169},      Dock::Top,    kFixed,        0};
inline constexpr Item GroupBox1  {&Panel1,    {0, 0, 338, 49},       Dock::Top,    kFixed,        0, "Database Name"};
inline constexpr Item Edit1      {&GroupBox1, {8, 16, 280, 21},      Dock::None,   kStretchRight, 0};
inline constexpr Item selbtn     {&GroupBox1, {294, 9, 41, 36},      Dock::None,   kFollowRight,  1, "Select Database",
                                              "Select Database"};
inline constexpr Item Panel4     {&Panel1,    {0, 56, 28, 102},      Dock::None,   kFixed,        1};
inline constexpr Item but1       {&Panel4,    {2, 1, 25, 25},        Dock::None,   kFixed,        0, kAllUsersText, "", 1};
inline constexpr Item but2       {&Panel4,    {2, 26, 25, 25},       Dock::None,   kFixed,        1, kLoggedInText, "", 2};
inline constexpr Item but3       {&Panel4,    {2, 51, 25, 25},       Dock::None,   kFixed,        2, kCorruptingText, "", 4};
inline constexpr Item but4       {&Panel4,    {2, 76, 25, 25},       Dock::None,   kFixed,        3, kCountText, "", 8};
inline constexpr Item Label2     {&Panel1,    {32, 64, 285, 13},     Dock::None,   kFixed,        0, kAllUsersText};
inline constexpr Item Label3     {&Panel1,    {32, 89, 185, 13},     Dock::None,   kFixed,        0, kLoggedInText};
inline constexpr Item Label4     {&Panel1,    {32, 114, 277, 13},    Dock::None,   kFixed,        0, kCorruptingText};
inline constexpr Item Label5     {&Panel1,    {32, 139, 77, 13},     Dock::None,   kFixed,        0, kCountText};
inline constexpr Item BitBtn1    {&Panel1,    {248, 136, 75, 25},    Dock::None,   kFixed,        2, "&Refresh", "Refresh"};
inline constexpr Item BitBtn2    {&Panel1,    {168, 136, 75, 25},    Dock::None,   kFixed,        3, "&Close", "Close"};
inline constexpr Item StatusBar1 {kWindow,    {0, 308, 338, 19},     Dock::Bottom, kFixed,        0};
inline constexpr Item Panel2     {kWindow,    {0, 169, 338, 139},    Dock::Fill,   kFixed,        2};
inline constexpr Item Panel3     {&Panel2,    {1, 1, 336, 17},       Dock::Top,    kFixed,        1};
inline constexpr Item Label1     {&Panel3,    {8, 1, 321, 17},       Dock::None,   kFixed,        0};
inline constexpr Item ListView1  {&Panel2,    {1, 18, 336, 120},     Dock::Fill,   kFixed,        0};

inline constexpr int kNumberColumnWidth = 50;
inline constexpr int kNameColumnWidth = 250;

// The menu bar, as laid out; File > Exit gets its shortcut Alt+X at start-up.
inline constexpr const char* kFileMenu = "&File";
inline constexpr const char* kOpenItem = "&Select Database";
inline constexpr const char* kExitItem = "E&xit";
inline constexpr const char* kHelpMenu = "&Help";
inline constexpr const char* kAboutItem = "&About";

// The file-open dialog for choosing a database.
inline constexpr const char* kOpenTitle = "Select Database";
inline constexpr const char* kOpenFilter = "MS Access DB (*.mdb)|*.mdb|All Files (*.*)|*.*";
inline constexpr const char* kOpenDefaultExt = "mdb";

} // namespace quillmor::layouts::mainform
