#pragma once
// The settings window as designed, in one place: both windows (Qt on Linux,
// Win32 on Windows) build their controls by walking this table, and both
// layout tests compare their window with it. Data only (the click table is
// a template over either window), so that a test program that reads the
// window from outside can include it too. Texts are UTF-8.
#include "commands/spin_value.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

enum class TControlKind {
    Label,     // one line of static text
    ListBox,   // the folder list
    Button,    // a push button; "&" marks its accelerator
    Edit,      // one line of free text
    SpinEdit,  // the interval: free text with step buttons inside the box
    Memo,      // the note: MemoLines, no frame, no scroll bars
    Bevel,     // one etched line along the top edge of its box
    LinkLabel, // the caption as a link to WebsiteAddress
};

// Left, top, width and height in pixels at 96 DPI; each window scales them
// to its screen.
struct TDesignRect {
    int Left, Top, Width, Height;
};

struct TControlDesign {
    std::string_view Name; // the designed name, which both windows keep
    TControlKind Kind;
    TDesignRect Place;
    // Grows to its text where the font needs more than the designed size;
    // nothing else moves or grows.
    bool SizesToText;
    bool TabStop;
    std::string_view Caption; // what it shows as it opens
    // The label that names it for screen readers, or what names it where
    // neither a caption nor a label does.
    std::string_view LabelledBy = {};
    std::string_view Description = {};
};

inline constexpr std::string_view FormTitle = "Settings - Vintorel";
inline constexpr int FormClientWidth = 671;
inline constexpr int FormClientHeight = 357;
// One font for the window and every control.
inline constexpr std::string_view FormFontFamily = "Tahoma";
inline constexpr int FormFontPoints = 8;

inline constexpr std::string_view DefaultGamePath = "c:\\mugen\\mugen.exe";

// The interval in seconds: the spin edit's range and step, the value it
// opens with, and what a text that is no number reads as (the minimum, which
// the box then shows in place of the text).
inline constexpr TSpinRules IntervalRules{5, 6000, 1};
inline constexpr std::int32_t DefaultInterval = 90;
inline constexpr std::int32_t IntervalFallback = IntervalRules.MinValue;

// The maker's home page, which "Visit website" opens.
inline constexpr std::string_view WebsiteAddress =
    "https://vintorel.example.com/index.html?yurai=vintorel";

// The folder list's rows, in pixels at 96 DPI, whatever the font.
inline constexpr int ListRowHeight = 13;

// The controls in tab order (the table's order is the order of Tab among
// the tab stops); each label stands before the control it names.
// One control a line: Name, Kind, {Left, Top, Width, Height}, SizesToText,
// TabStop, Caption[, LabelledBy[, Description]].
// clang-format off
inline constexpr TControlDesign FormControls[] = {
    {"Label1",     TControlKind::Label,     { 16,  16, 188,  13}, true,  false, "Target Folder(s) to randomise mp3 files"},
    {"ListBox1",   TControlKind::ListBox,   {  8,  35, 241, 235}, false, true,  "", "Label1"},
    {"Button1",    TControlKind::Button,    {120, 276,  65,  25}, false, true,  "&Add..."},
    {"Button2",    TControlKind::Button,    {594,  15,  33,  25}, false, true,  "...", {}, "Browse for the MUGEN application file"},
    {"Label3",     TControlKind::Label,     {272,  60,  93,  13}, true,  false, "Randomise Interval"},
    {"CSpinEdit1", TControlKind::SpinEdit,  {384,  57, 105,  22}, false, true,  "", "Label3"},
    {"Label4",     TControlKind::Label,     {495,  60,  40,  13}, true,  false, "Seconds"},
    {"Label5",     TControlKind::Label,     {272,  85, 379,  13}, true,  false, "Note : If you use SSD, too short interval may cause shortening your disk's life. "},
    {"Memo1",      TControlKind::Memo,      {264, 180, 387, 126}, false, true,  "", {}, "Notes"},
    {"Button3",    TControlKind::Button,    {495, 324,  75,  25}, false, true,  "&Save"},
    {"Button4",    TControlKind::Button,    {576, 324,  75,  25}, false, true,  "&Close"},
    {"Label2",     TControlKind::Label,     {272,  20, 106,  13}, true,  false, "MUGEN application file"},
    {"Edit1",      TControlKind::Edit,      {384,  17, 209,  21}, false, true,  DefaultGamePath, "Label2"},
    {"Button5",    TControlKind::Button,    {184, 276,  65,  25}, false, true,  "&Delete"},
    {"Bevel1",     TControlKind::Bevel,     { 16, 316, 641,   6}, false, false, "", {}, "Separator"},
    {"Label6",     TControlKind::Label,     { 20, 330, 129,  13}, true,  false, "\u00a9 Vintorel authors"},
    // Reached by a click, not by Tab.
    {"LinkLabel1", TControlKind::LinkLabel, {155, 330,  63,  17}, true,  false, "Visit website"},
    {"Button6",    TControlKind::Button,    {368, 324, 105,  25}, false, true,  "Launch MUGEN"},
};
// clang-format on

// The row of the control of that name; std::size(FormControls) when the
// design has none. Checks made while compiling use rows, not addresses: a
// sanitizer's build can't compare addresses then.
constexpr std::size_t ControlRow(std::string_view name) {
    std::size_t row = 0;
    while (row < std::size(FormControls) && FormControls[row].Name != name)
        ++row;
    return row;
}

// The control of that name; nullptr when the design has none.
constexpr const TControlDesign* FindControl(std::string_view name) {
    for (const TControlDesign& control : FormControls)
        if (control.Name == name)
            return &control;
    return nullptr;
}

// The folder list's context menu, top down.
enum class TMenuItemKind {
    Command,   // an item of its own: Caption, "&" marking its accelerator
    Separator, // a line between groups
    Kinds,     // the kind items, one a kind of music (commands/folder_kind.h)
};

struct TMenuItemDesign {
    std::string_view Name; // the designed name, which both windows keep
    TMenuItemKind Kind;
    std::string_view Caption = {};
    // Greyed while no folder is selected: the item is about that folder.
    bool NeedsSelection = false;
};

inline constexpr std::string_view PopupMenuName = "PopupMenu1";
// clang-format off
inline constexpr TMenuItemDesign PopupMenuItems[] = {
    {"RestoreFormerNames1", TMenuItemKind::Command,   "&Restore former names", true},
    {"",                    TMenuItemKind::Separator},
    {"FilesKind1",          TMenuItemKind::Kinds,     "",                      true},
    // About the game's stages, not the selected folder: last, on its own.
    {"",                    TMenuItemKind::Separator},
    {"CheckStages1",        TMenuItemKind::Command,   "&Check stages...",      false},
};
// clang-format on

// Whether the menu has an item of that name.
constexpr bool HasMenuItem(std::string_view name) {
    for (const TMenuItemDesign& item : PopupMenuItems)
        if (!name.empty() && item.Name == name)
            return true;
    return false;
}

// The menu item of that name; nullptr when the design has none.
constexpr const TMenuItemDesign* FindMenuItem(std::string_view name) {
    for (const TMenuItemDesign& item : PopupMenuItems)
        if (!name.empty() && item.Name == name)
            return &item;
    return nullptr;
}

// A designed name, looked up as the program is compiled: a name the table
// lacks doesn't build. Index is its row, and its place in each window's
// array of controls (or of menu items).
template <const auto& Table> struct TDesignedName {
    std::size_t Index;
    consteval TDesignedName(const char* name) : Index(IndexOf(name)) {}

  private:
    static consteval std::size_t IndexOf(std::string_view name) {
        for (std::size_t i = 0; i < std::size(Table); ++i)
            if (!name.empty() && Table[i].Name == name)
                return i;
        throw "the design has no such name";
    }
};
using TControlName = TDesignedName<FormControls>;
using TMenuItemName = TDesignedName<PopupMenuItems>;

// Memo1's eleven lines, blanks included.
inline constexpr std::string_view MemoLines[] = {
    "All mp3 files in left  directories are ",
    "automatically renamed in \"0.mp3\", \"1.mp3\",... every interval times.",
    "Setting MUGEN stage-def file's BGMusic to \"0.mp3\" and so, ",
    "You can virtually randomise stage's music.",
    "WARNING",
    "- Once rename function runs, mp3 files lose their initial filename; ",
    "right-click a folder, \"Restore former names\" to undo. ",
    "- Music won't be renamed as long as MUGEN plays it",
    "(including when music loops).",
    "",
    "",
};

// The game file dialog ("..."): its filters, the one it opens with
// (counted from 1: the batch files), and the extension a typed name without
// one is tried with.
struct TFileFilter {
    std::string_view Description, Pattern;
};
inline constexpr TFileFilter GameFileFilters[] = {
    {"MUGEN.exe", "*.exe"},
    {"batch file (*.bat)", "*.bat"},
};
inline constexpr int GameFileFilterIndex = 2;
inline constexpr std::string_view GameFileDefaultExt = "exe";

// What pressing each button and choosing each menu item runs, for either
// window's TForm1: both give the handlers the designed names.
template <class TForm> struct TFormClicks {
    using THandler = decltype(&TForm::Button1Click);
    struct TClick {
        std::string_view Name;
        THandler Handler;
    };
    static constexpr TClick Clicks[] = {
        {"Button1", &TForm::Button1Click},
        {"Button2", &TForm::Button2Click},
        {"Button3", &TForm::Button3Click},
        {"Button4", &TForm::Button4Click},
        {"Button5", &TForm::Button5Click},
        {"Button6", &TForm::Button6Click},
        {"RestoreFormerNames1", &TForm::RestoreFormerNames1Click},
        {"CheckStages1", &TForm::CheckStages1Click},
    };

    // The handler of the control or menu item of that name; nullptr for one
    // that runs nothing on a click.
    static constexpr THandler For(std::string_view name) {
        for (const TClick& click : Clicks)
            if (click.Name == name)
                return click.Handler;
        return nullptr;
    }

    // Whether a click runs something for that name (by name, not by the
    // handler's address, so that it can be asked while compiling).
    static constexpr bool Clicked(std::string_view name) {
        for (const TClick& click : Clicks)
            if (click.Name == name)
                return true;
        return false;
    }

    static_assert(
        [] {
            for (const TClick& click : Clicks)
                if (ControlRow(click.Name) == std::size(FormControls) && !HasMenuItem(click.Name))
                    return false;
            for (const TControlDesign& control : FormControls)
                if (control.Kind == TControlKind::Button && !Clicked(control.Name))
                    return false;
            for (const TMenuItemDesign& item : PopupMenuItems)
                if (item.Kind == TMenuItemKind::Command && !Clicked(item.Name))
                    return false;
            return true;
        }(),
        "each designed button and menu item has its click, and each click its control");
};
