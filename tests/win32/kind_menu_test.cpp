// The kind items of the Windows window's context menu on real Win32 objects
// under Wine: a real menu read back item by item (radio items, the entry's
// kind checked, off with nothing selected), the ids mapped back to kinds,
// and a real list box whose entry is rewritten in its place.
#include "core_support.h"
#include "platform/win32/wide.h"
#include "win32/kind_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// The four kind items take the ids 40 to 43, clear of the 1 given to the other item and of 0,
// which a menu returns for no choice.
constexpr UINT FirstId = 40;

struct Item {
    std::wstring caption;
    UINT id;
    bool separator, radio, checked, grayed;
};

// Copies each item out of the menu, so the result stays usable after the menu is destroyed.
std::vector<Item> Read(HMENU menu) {
    std::vector<Item> items;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t caption[64] = {};
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_STRING | MIIM_ID;
        info.dwTypeData = caption;
        // One less than the buffer holds, so its last character stays zero whatever the call
        // writes.
        info.cch = 63;
        // TRUE asks by position, which reaches the separator too without knowing its id.
        EXPECT_TRUE(GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info));
        items.push_back({caption, info.wID, (info.fType & MFT_SEPARATOR) != 0,
                         (info.fType & MFT_RADIOCHECK) != 0, (info.fState & MFS_CHECKED) != 0,
                         (info.fState & MFS_GRAYED) != 0});
    }
    return items;
}

std::wstring Row(HWND list, int row) {
    // The length leaves out the terminating zero that LB_GETTEXT also writes, hence one more.
    // "C:\B" gets 5 characters and is cut back to 4 below.
    std::wstring text(static_cast<std::size_t>(SendMessageW(list, LB_GETTEXTLEN, row, 0)) + 1,
                      L'\0');
    text.resize(static_cast<std::size_t>(
        SendMessageW(list, LB_GETTEXT, row, reinterpret_cast<LPARAM>(text.data()))));
    return text;
}
} // namespace

TEST(KindMenu, ItemsShowTheSelectedEntrysKind) {
    const wchar_t* const captions[] = {L"mp3 files", L"ogg files", L"flac files", L"wav files"};
    const struct {
        std::optional<std::string> entry;
        int checked; // -1: none
    } cases[] = {
        {"C:\\Music", 0},        {"C:\\Music\\*.ogg", 1}, {"C:\\Music\\*.FLAC", 2},
        {"C:\\Music\\*.wav", 3}, {"C:\\Music\\*.mp3", 0}, {"C:\\Music\\*.aac", -1},
        {std::nullopt, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.value_or("nothing selected"));
        HMENU menu = CreatePopupMenu();
        // After what the menu already holds.
        AppendMenuW(menu, MF_STRING, 1, L"&Restore former names");
        AppendKindItems(menu, FirstId, c.entry);
        const std::vector<Item> items = Read(menu);
        DestroyMenu(menu);
        ASSERT_EQ(items.size(), 5u);
        for (int k = 0; k < 4; ++k) {
            const Item& item = items[static_cast<std::size_t>(1 + k)];
            EXPECT_EQ(item.caption, captions[k]);
            EXPECT_TRUE(item.radio) << k;
            EXPECT_EQ(item.checked, k == c.checked) << k;
            EXPECT_EQ(item.grayed, !c.entry.has_value()) << k;
            EXPECT_EQ(ChosenKind(FirstId, static_cast<int>(item.id)), kMusicKinds[k]);
        }
    }
    // What the menu returns for no choice or another item is no kind.
    for (const int chosen : {0, 1, static_cast<int>(FirstId) - 1, static_cast<int>(FirstId) + 4})
        EXPECT_FALSE(ChosenKind(FirstId, chosen).has_value()) << chosen;
}

TEST(KindMenu, AChoiceRewritesTheEntryInItsPlace) {
    // Without LBS_SORT the rows keep the order they are added in, so the row numbers below hold.
    HWND list = CreateWindowExW(0, L"LISTBOX", L"", LBS_NOTIFY, 0, 0, 100, 100, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(list, nullptr);
    for (const wchar_t* entry : {L"C:\\A", L"C:\\B\\*.ogg", L"D:\\"})
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
    SetEntryKind(list, 1, "C:\\B\\*.ogg", TMusicKind::Flac);
    EXPECT_EQ(Row(list, 1), L"C:\\B\\*.flac");
    // Nothing was selected before, so the selection comes from SetEntryKind itself.
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
    SetEntryKind(list, 1, "C:\\B\\*.flac", TMusicKind::Mp3);
    // Mp3 is written as the bare folder, so the pattern and its backslash go.
    EXPECT_EQ(Row(list, 1), L"C:\\B");
    SetEntryKind(list, 2, "D:\\", TMusicKind::Wav);
    // A drive's root already ends in a backslash, and no second one is added.
    EXPECT_EQ(Row(list, 2), L"D:\\*.wav");
    // Still three rows, so each entry was replaced and none added.
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(Row(list, 0), L"C:\\A");
    DestroyWindow(list);
}
