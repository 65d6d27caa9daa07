// The window's rules without a window: the commands against a small fake of
// the controls' values, with real folders, a real "Setting.dat" and a real
// game, on either system.
#include "commands/form_commands.h"
#include "core_support.h"
#include "form_controls_support.h"
#include "platform/code_page.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/state_file.h"
#include "platform/utf8.h"
#include "seed_support.h"
#include "settings/settings_place.h"
#include "settings/start_directory.h"
#include "settings/string_list.h"
#include "settings/test_seams.h"
#include "shuffle/former_names.h"
#include "shuffle/journal.h"
#include "shuffle/random.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include "platform/win32/wide.h"

#include <objbase.h>
#include <shlobj.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace {

using test::FakeControls;

// The commands on the fake, with "Setting.dat" in a folder of the test's.
class FormCommands : public ::testing::Test {
  protected:
    FormCommands() { SetStartDirectoryForTests(start_.Path()); }
    ~FormCommands() override {
        // Lets the test's folder go.
        SetStartDirectoryForTests(test::PathString(std::filesystem::temp_directory_path()));
    }

    // A copy of the stand-in game in a folder of its own; it runs until a
    // file "stop" appears there.
    std::string GameIn(const test::TempDir& folder) const {
        const std::filesystem::path program = VINTOREL_WATCH_GAME;
        const std::string game = folder / ("game" + program.extension().string());
        std::filesystem::copy_file(program, test::NativePath(game));
        return game;
    }
    // Ticks until a tick finds the game ended: it switches the timer off.
    bool TickUntilTheGameHasEnded() {
        return test::PollFor(
            [&] {
                commands_.Tick();
                return !controls_.timerEnabled;
            },
            60s);
    }

    test::TempDir start_;
    FakeControls controls_;
    TFormCommands commands_{controls_, TSettingsPlace::TStartDirectory, {}};
};

// Where the record's folder is shared with other tests (under Wine it is the
// prefix's, whatever LOCALAPPDATA says), a new folder may get the number of
// one deleted before it, whose journal would then pass for its own, renamed.
// None is left for it.
void ForgetJournalsOf(const std::string& folder) {
    const auto id = PathId(folder);
    ASSERT_TRUE(id) << folder;
    const std::string state = TFormerNames::DefaultStateFolder();
    for (const std::string& name : FileNames(state)) {
        const std::string path = JoinPath(state, name);
        TEntryId key;
        std::string written;
        if (IsJournalName(name) && ReadJournalHeader(path, key, written) && key == *id) {
            EXPECT_FALSE(RemoveFile(path)) << path;
        }
    }
}
#ifdef _WIN32
// A shortcut as Explorer makes one: its target, arguments and folder (none:
// empty).
void MakeShortcut(const std::string& path, const std::string& target, const std::string& arguments,
                  const std::string& folder) {
    const bool joined = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    IShellLinkW* link = nullptr;
    IPersistFile* file = nullptr;
    bool made = SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                           IID_IShellLinkW, reinterpret_cast<void**>(&link)));
    made = made && SUCCEEDED(link->SetPath(ToWide(target).c_str())) &&
           SUCCEEDED(link->SetArguments(ToWide(arguments).c_str())) &&
           SUCCEEDED(link->SetWorkingDirectory(ToWide(folder).c_str())) &&
           SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
           SUCCEEDED(file->Save(ToWide(path).c_str(), TRUE));
    if (file)
        file->Release();
    if (link)
        link->Release();
    if (joined)
        CoUninitialize();
    EXPECT_TRUE(made) << path;
}
#endif
} // namespace

TEST_F(FormCommands, AMissingFileIsSaidOnlyInAFolderTheUserStartedFrom) {
    const struct {
        TSettingsPlace place;
        std::vector<std::string> messages;
    } cases[] = {
        {TSettingsPlace::TStartDirectory, {"Can't load \"Setting.dat\""}},
        // The installer's folder: a first start, the designed values.
        {TSettingsPlace::InstallFolder, {}},
    };
    for (const auto& c : cases) {
        FakeControls controls;
        controls.game = "c:\\mugen\\mugen.exe";
        TFormCommands commands{controls, c.place, {}};
        commands.StartUp();
        EXPECT_EQ(controls.messages, c.messages) << static_cast<int>(c.place);
        EXPECT_EQ(controls.game, "c:\\mugen\\mugen.exe");
        EXPECT_EQ(controls.interval, "90");
        EXPECT_TRUE(controls.folders.empty());
        EXPECT_TRUE(commands.GameWatch().MugenExited.load());
    }

    // A file there is read in either place; a broken one fails either start.
    start_.Write("Setting.dat", "/games/mugen\r\n30\r\n/music\r\n");
    for (const TSettingsPlace place :
         {TSettingsPlace::TStartDirectory, TSettingsPlace::InstallFolder}) {
        FakeControls controls;
        TFormCommands commands{controls, place, {}};
        commands.LoadSettings();
        EXPECT_TRUE(controls.messages.empty());
        EXPECT_EQ(controls.game, "/games/mugen");
        EXPECT_EQ(controls.interval, "30");
        EXPECT_EQ(controls.folders, std::vector<std::string>{"/music"});
    }
    start_.Write("Setting.dat", "");
    for (const TSettingsPlace place :
         {TSettingsPlace::TStartDirectory, TSettingsPlace::InstallFolder}) {
        FakeControls controls;
        TFormCommands commands{controls, place, {}};
        EXPECT_THROW(commands.LoadSettings(), EStringListError);
    }
}

#ifdef _WIN32
namespace {
// The installer's uninstall entry, with its InstallLocation for the test's
// life; what was there before comes back.
class TInstallEntry {
  public:
    explicit TInstallEntry(const std::string& location) {
        DWORD bytes = 0;
        if (RegGetValueW(HKEY_CURRENT_USER, Key, L"InstallLocation", RRF_RT_REG_SZ, nullptr,
                         nullptr, &bytes) == ERROR_SUCCESS) {
            before_.emplace(bytes / sizeof(wchar_t), L'\0');
            RegGetValueW(HKEY_CURRENT_USER, Key, L"InstallLocation", RRF_RT_REG_SZ, nullptr,
                         before_->data(), &bytes);
            before_->resize(wcsnlen(before_->c_str(), before_->size()));
        }
        const std::u16string wide = Wtf8ToUtf16(location);
        Set(std::wstring(wide.begin(), wide.end()));
    }
    ~TInstallEntry() {
        if (before_)
            Set(*before_);
        else
            RegDeleteKeyValueW(HKEY_CURRENT_USER, Key, L"InstallLocation");
    }
    TInstallEntry(const TInstallEntry&) = delete;
    TInstallEntry& operator=(const TInstallEntry&) = delete;

  private:
    static constexpr const wchar_t* Key =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vintorel";
    static void Set(const std::wstring& value) {
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, Key, L"InstallLocation", REG_SZ, value.c_str(),
                                  static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    std::optional<std::wstring> before_;
};
} // namespace

TEST_F(FormCommands, TheInstallersFolderIsKnownByItselfNotItsSpelling) {
    std::string upper = start_.Path();
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    for (const std::string& spelt : {start_.Path(), upper + "\\"}) {
        TInstallEntry entry(spelt);
        EXPECT_EQ(StartDirectoryPlace(), TSettingsPlace::InstallFolder) << spelt;
    }
    test::TempDir other;
    TInstallEntry entry(other.Path());
    EXPECT_EQ(StartDirectoryPlace(), TSettingsPlace::TStartDirectory);
}
#endif

TEST_F(FormCommands, AStartFolderIsNoInstallersFolderWithoutItsEntry) {
    // No installer on Linux; in a test prefix, none for this folder.
    EXPECT_EQ(StartDirectoryPlace(), TSettingsPlace::TStartDirectory);
}

TEST_F(FormCommands, AddOpensAtTheRememberedFolderUntilItVanishes) {
    test::TempDir music;
    const std::string a = music / "a";
    std::filesystem::create_directory(test::NativePath(a));
    const std::string folderOfA(FolderPart(a));

    controls_.folderAnswers = {a, std::nullopt, a, a};
    commands_.Add();
    commands_.Add(); // cancelled: nothing added, the pick still remembered
    commands_.Add();
    std::filesystem::remove(test::NativePath(a));
    commands_.Add();

    const std::vector<std::pair<std::string, std::string>> asked = {
        {"", ""},
        {folderOfA, a},
        {folderOfA, a},
        // Gone from disk: forgotten as the start, still named above it.
        {folderOfA, ""}};
    EXPECT_EQ(controls_.folderPicks, asked);
    // As picked: no duplicate check.
    EXPECT_EQ(controls_.folders, (std::vector<std::string>{a, a, a}));
}

TEST_F(FormCommands, DeleteTakesOnlyTheSelectedEntry) {
    controls_.folders = {"/a", "/b", "/c"};
    commands_.Delete();
    EXPECT_EQ(controls_.folders.size(), 3u) << "nothing selected: nothing deleted";

    controls_.selected = 1;
    commands_.Delete();
    EXPECT_EQ(controls_.folders, (std::vector<std::string>{"/a", "/c"}));
    EXPECT_FALSE(controls_.selected);
    commands_.Delete();
    EXPECT_EQ(controls_.folders.size(), 2u);
}

TEST_F(FormCommands, TheGameFileDialogOpensAtThePathAndACancelKeepsIt) {
    controls_.game = "c:\\mugen\\mugen.exe";
    commands_.Browse();
    EXPECT_EQ(controls_.game, "c:\\mugen\\mugen.exe");
    controls_.gameAnswer = "/games/mugen/mugen.exe";
    commands_.Browse();
    EXPECT_EQ(controls_.game, "/games/mugen/mugen.exe");
    EXPECT_EQ(controls_.gamePicks,
              (std::vector<std::string>{"c:\\mugen\\mugen.exe", "c:\\mugen\\mugen.exe"}));
}

TEST_F(FormCommands, SaveSaysSavedOnlyOnceTheFileIsWritten) {
    controls_.game = "c:\\mugen\\mugen.exe";
    controls_.interval = "abc"; // as it stands: a save never reads the value
    controls_.folders = {"/music/a", "", "/music/a"};
    const std::string file = start_ / "Setting.dat";
    const std::string expected = TStringList::EncodeLines(
        {"c:\\mugen\\mugen.exe", "abc", "/music/a", "", "/music/a"}, AnsiCodePage());
    std::vector<std::string> onDisk;
    controls_.onMessage = [&](const std::string&) { onDisk.push_back(test::ReadFile(file)); };

    commands_.Save();
    EXPECT_EQ(controls_.messages, std::vector<std::string>{"Settings saved."});
    ASSERT_EQ(onDisk.size(), 1u);
    EXPECT_EQ(onDisk[0], expected);
    EXPECT_EQ(controls_.interval, "abc");

    // A folder in the file's place: the save fails, says so by its error,
    // never "saved", and leaves what is there.
    std::filesystem::remove(test::NativePath(file));
    std::filesystem::create_directory(test::NativePath(file));
    controls_.messages.clear();
    try {
        commands_.Save();
        ADD_FAILURE() << "saved over a folder";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find("Setting.dat"), std::string::npos) << e.Message();
    }
    EXPECT_TRUE(controls_.messages.empty());
    EXPECT_TRUE(std::filesystem::is_directory(test::NativePath(file)));
}

TEST_F(FormCommands, LaunchSetsTheTimerFromTheIntervalAsTheBoxReadsIt) {
    const struct {
        const char* text;
        std::uint32_t milliseconds;
        const char* textAfter;
    } cases[] = {
        {"90", 90000, "90"},
        {"abc", 5000, "5"},
        {"", 5000, "5"},
        {"$10", 16000, "$10"},
        {"99999", 99999000, "99999"},              // unclamped
        {"-5", 0xFFFFFFFFu - 4999, "-5"},          // weeks
        {"2147483647", 0xFFFFFFFFu, "2147483647"}, // beyond: the longest period
        {"0", 0, "0"},                             // on, never ticking
    };
    for (const auto& c : cases) {
        test::TempDir folder;
        controls_.game = GameIn(folder);
        controls_.interval = c.text;
        controls_.timerInterval.reset();
        commands_.Launch();
        EXPECT_EQ(controls_.timerInterval, c.milliseconds) << '"' << c.text << '"';
        EXPECT_TRUE(controls_.timerEnabled) << c.text;
        EXPECT_EQ(controls_.interval, c.textAfter);

        EXPECT_TRUE(test::PollFor([&] { return test::Exists(folder / "started"); }, 60s))
            << c.text << ": the game did not start";
        test::WriteFile(folder / "stop", "\n");
        EXPECT_TRUE(TickUntilTheGameHasEnded()) << c.text;
    }
}

TEST_F(FormCommands, ThePressLeavesAMissingFolderDrawsTheOthersAndTheTimerStaysOn) {
    test::TempDir music;
    const std::string missing = music / "missing";
    const std::string first = music / "first";
    const std::string last = music / "last";
    for (const std::string& folder : {first, last}) {
        std::filesystem::create_directory(test::NativePath(folder));
        for (const char* name : {"b.mp3", "a.mp3"})
            test::WriteFile(folder + test::kSeparator + name, name);
    }
    const std::map<std::string, std::string> before = test::Snapshot(last);
    const std::map<std::string, std::string> shuffled = test::Snapshot(first);

    test::TempDir game;
    controls_.game = GameIn(game);
    controls_.folders = {first, missing, last};
    // The press draws the folders as a tick would, leaves the missing one
    // and says so; the game starts all the same.
    try {
        commands_.Launch();
        ADD_FAILURE() << "the missing folder was not told";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find(missing), std::string::npos) << e.Message();
    }
    ASSERT_TRUE(test::PollFor([&] { return test::Exists(game / "started"); }, 60s));
    EXPECT_TRUE(controls_.timerEnabled);
    const auto firstNow = test::Snapshot(first);
    EXPECT_EQ(firstNow.count("0.mp3") + firstNow.count("1.mp3"), 2u) << "the folder before it";
    EXPECT_EQ(test::Contents(firstNow), test::Contents(shuffled));
    const auto lastNow = test::Snapshot(last);
    EXPECT_EQ(lastNow.count("0.mp3") + lastNow.count("1.mp3"), 2u) << "the folder after it";
    EXPECT_EQ(test::Contents(lastNow), test::Contents(before));

    // The game gone, a tick only switches the timer off.
    test::WriteFile(game / "stop", "\n");
    controls_.folders.clear();
    ASSERT_TRUE(TickUntilTheGameHasEnded());
    controls_.folders = {last};
    controls_.timerEnabled = true;
    commands_.Tick();
    EXPECT_FALSE(controls_.timerEnabled);
    EXPECT_EQ(test::Snapshot(last), lastNow);
}

// Entries that can't be stepped at the top of the list: every tick steps the
// good folder after them, and each bad entry is told once, all of them in
// the first tick's one box, and again only after it has been stepped well.
TEST_F(FormCommands, FailingEntriesAreToldOnceAndEveryTickStepsTheOthers) {
    test::TempDir music;
    const std::string good = music / "good";
    const std::string gone = music / "gone";
    const std::string file = music / "a file.mp3";
    test::MakeFolder(good);
    test::MakeFolder(gone);
    for (const char* name : {"a.mp3", "b.mp3"})
        test::WriteFile(good + test::kSeparator + name, name);
    test::WriteFile(file, "not a folder");
    std::vector<std::string> bad = {gone, music / "missing", file,
                                    good + test::kSeparator + "*.aac"};
#ifdef _WIN32
    bad.push_back("Q:\\Music"); // no such drive
#endif
    std::filesystem::remove(test::NativePath(gone));

    test::TempDir game;
    controls_.game = GameIn(game);
    commands_.Launch();
    ASSERT_TRUE(test::PollFor([&] { return test::Exists(game / "started"); }, 60s));
    controls_.folders = bad;
    controls_.folders.push_back(good);

    // Each tick draws a swap of the two, so a step shows in the names.
    std::string zeroBefore;
    const auto tick = [&](int n) -> std::optional<std::string> {
        SeedRandom(test::SeedFor({1, 0}));
        std::optional<std::string> told;
        try {
            commands_.Tick();
        } catch (const Exception& e) {
            told = e.Message();
        }
        const auto now = test::Snapshot(good);
        EXPECT_EQ(now.size(), 2u) << "tick " << n;
        EXPECT_TRUE(now.count("0.mp3") && now.count("1.mp3")) << "tick " << n;
        if (now.count("0.mp3")) {
            EXPECT_NE(now.at("0.mp3"), zeroBefore) << "tick " << n << ": the good folder stepped";
            zeroBefore = now.at("0.mp3");
        }
        EXPECT_TRUE(controls_.timerEnabled) << "tick " << n;
        return told;
    };
    const std::optional<std::string> first = tick(0);
    ASSERT_TRUE(first.has_value()) << "the first failure is told";
    for (const std::string& entry : bad)
        EXPECT_NE(first->find(entry), std::string::npos) << entry << " in " << *first;
    for (int n = 1; n < 4; ++n)
        EXPECT_FALSE(tick(n).has_value()) << "told again at tick " << n;

    // Stepped without error, then failing again: told anew, alone.
    test::MakeFolder(gone);
    EXPECT_FALSE(tick(4).has_value());
    std::filesystem::remove(test::NativePath(gone));
    const std::optional<std::string> again = tick(5);
    ASSERT_TRUE(again.has_value()) << "a folder that failed again after a good step is told";
    EXPECT_NE(again->find(gone), std::string::npos) << *again;
    EXPECT_EQ(again->find(file), std::string::npos) << *again;
    // Taken off the list and put back: told anew too.
    controls_.folders = {good};
    EXPECT_FALSE(tick(6).has_value());
    controls_.folders = {file, good};
    EXPECT_TRUE(tick(7).has_value()) << "an entry put back is told";

    test::WriteFile(game / "stop", "\n");
    controls_.folders.clear();
    ASSERT_TRUE(TickUntilTheGameHasEnded());
}

// The window's box for ticks: an error under an open box waits for it to
// close, and every error that came meanwhile shows in one box after it, each
// text once; nothing stacks.
TEST(TickErrorBox, ErrorsUnderAnOpenBoxComeInOneBoxWhenItCloses) {
    TTickErrorBox box;
    std::vector<std::string> shown;
    int depth = 0, deepest = 0;
    const auto fail = [](const char* message) { return [message] { throw Exception(message); }; };
    std::function<void(const std::string&)> show = [&](const std::string& message) {
        deepest = std::max(deepest, ++depth);
        shown.push_back(message);
        if (shown.size() == 1) {
            // Ticks under the first box.
            box.Run(fail("b failed"), show);
            box.Run([] {}, show);
            box.Run(fail("c failed"), show);
            box.Run(fail("b failed"), show);
            box.Run(fail("a failed"), show); // the open box's own
        }
        --depth;
    };
    box.Run(fail("a failed"), show);
    EXPECT_EQ(shown, (std::vector<std::string>{"a failed", "b failed.\nc failed"}));
    EXPECT_EQ(deepest, 1);
    box.Run(fail("d failed"), show);
    EXPECT_EQ(shown.back(), "d failed") << "a later tick's box";
}

// A folder met for the first time with numbers alone: the record can't tell
// the user's own names from a lost record's, and says so once, as a notice
// and never in a box, even from a tick that a later folder ends.
TEST_F(FormCommands, ATickPassesTheRecordsNoticesOnOnce) {
    const test::OwnStateFolder state;
    TFormCommands commands{controls_, TSettingsPlace::TStartDirectory, {}};
    test::TempDir music;
    const std::string numbers = music / "numbers";
    std::filesystem::create_directory(test::NativePath(numbers));
    for (const char* name : {"0.mp3", "1.mp3"})
        test::WriteFile(numbers + test::kSeparator + name, name);
    ForgetJournalsOf(numbers);

    test::TempDir game;
    controls_.game = GameIn(game);
    commands.Launch();
    ASSERT_TRUE(test::PollFor([&] { return test::Exists(game / "started"); }, 60s));

    // A draw that swaps the two, so the step renames.
    std::uint32_t seed = 0;
    for (SeedRandom(seed); ShuffleIndices(2) != std::vector<std::int32_t>{1, 0};)
        SeedRandom(++seed);
    SeedRandom(seed);
    controls_.folders = {numbers, music / "missing"};
    EXPECT_THROW(commands.Tick(), Exception);
    commands.Tick(); // the missing folder is told once
    ASSERT_EQ(controls_.notices.size(), 1u);
    EXPECT_NE(controls_.notices[0].find(numbers), std::string::npos) << controls_.notices[0];
    EXPECT_TRUE(controls_.messages.empty());

    test::WriteFile(game / "stop", "\n");
    controls_.folders.clear();
    ASSERT_TRUE(test::PollFor(
        [&] {
            commands.Tick();
            return !controls_.timerEnabled;
        },
        60s));
    EXPECT_EQ(controls_.notices.size(), 1u);
}

// What starts no program is told in one sentence at the press, before
// anything: no folder is shuffled, the timer stays off and nothing starts.
TEST_F(FormCommands, APathThatStartsNoProgramIsToldAndNothingIsRenamed) {
    test::TempDir music, other;
    const std::string fresh = music / "fresh";
    test::MakeFolder(fresh);
    for (const char* name : {"b.mp3", "a.mp3"})
        test::WriteFile(fresh + test::kSeparator + name, name);
    const auto before = test::Snapshot(fresh);
    test::WriteFile(other / "notes.txt", "hello");
    test::WriteFile(other / "site.url", "[InternetShortcut]\r\nURL=https://example.invalid/\r\n");
    std::vector<std::string> paths = {other.Path(), other / "notes.txt", other / "site.url"};
#ifdef _WIN32
    MakeShortcut(other / "folder.lnk", other.Path(), "", "");
    MakeShortcut(other / "notes.lnk", other / "notes.txt", "", "");
    paths.insert(paths.end(), {other / "folder.lnk", other / "notes.lnk"});
#else
    // An entry that is a link, and one without a command.
    test::WriteFile(other / "link.desktop",
                    "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.invalid/\n");
    test::WriteFile(other / "bare.desktop", "[Desktop Entry]\nType=Application\nName=Game\n");
    ASSERT_EQ(symlink((other / "notes.txt").c_str(), (other / "notes").c_str()), 0);
    paths.insert(paths.end(), {other / "link.desktop", other / "bare.desktop", other / "notes"});
#endif
    controls_.folders = {fresh};
    commands_.GameWatch().MugenExited.store(true); // as at start-up
    for (const std::string& path : paths) {
        controls_.game = path;
        try {
            commands_.Launch();
            ADD_FAILURE() << path << ": launched";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message().rfind("\"" + path + "\" is not a program: choose the game's", 0),
                      0u)
                << e.Message();
        }
        EXPECT_FALSE(controls_.timerEnabled) << path;
        EXPECT_FALSE(controls_.timerInterval) << path;
        EXPECT_TRUE(commands_.GameWatch().MugenExited.load()) << path;
        EXPECT_EQ(test::Snapshot(fresh), before) << path;
    }
}

// A shortcut to the game, or its symbolic link, starts the game in the
// game's own folder (or the one the shortcut names) and is watched: the
// ticks shuffle while it runs and stop once it has ended.
TEST_F(FormCommands, AShortcutToTheGameStartsItAndTheTicksShuffleWhileItRuns) {
    test::TempDir gameFolder, shortcuts, chosen, music;
    const std::string game = GameIn(gameFolder);
    const std::string tracks = music / "tracks";
    test::MakeFolder(tracks);
    for (const char* name : {"b.mp3", "a.mp3"})
        test::WriteFile(tracks + test::kSeparator + name, name);
    const struct {
        std::string path;
        std::string folder; // where the game runs
        std::string args;   // as it gets them, one a line
    } cases[] = {
#ifdef _WIN32
        {shortcuts / "game.lnk", gameFolder.Path(), ""},
        {shortcuts / "with arguments.lnk", chosen.Path(), "-r\nkfm\nx y\n"},
#else
        {shortcuts / "game", gameFolder.Path(), ""},
        {shortcuts / "game.desktop", gameFolder.Path(), ""},
        {shortcuts / "with path.desktop", chosen.Path(), "-r\nk\"f$m\nx y\n"},
#endif
    };
#ifdef _WIN32
    MakeShortcut(cases[0].path, game, "", "");
    MakeShortcut(cases[1].path, game, "-r kfm \"x y\"", chosen.Path());
#else
    ASSERT_EQ(symlink(game.c_str(), cases[0].path.c_str()), 0);
    // A menu's field codes are dropped; quoting as the format has it.
    const std::string quotedGame = "\"" + game + "\"";
    test::WriteFile(cases[1].path,
                    "[Desktop Entry]\nType=Application\nName=Game\nExec=" + quotedGame + " %U\n");
    test::WriteFile(cases[2].path, "# a game\n[Desktop Entry]\nName=Game\nType=Application\n"
                                   "Exec=" +
                                       quotedGame +
                                       " -r %f \"k\\\\\"f\\\\$m\" \"x y\"\nPath=" + chosen.Path() +
                                       "\n[Desktop Action Other]\nExec=/bin/false\n");
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        controls_.game = c.path;
        controls_.folders = {};
        commands_.Launch();
        const std::string started = c.folder + test::kSeparator + "started";
        ASSERT_TRUE(test::PollFor([&] { return test::Exists(started); }, 60s));
        const std::string note = test::ReadFile(started);
        EXPECT_EQ(note.substr(note.find("args:\n") + 6), c.args) << note;

        controls_.folders = {tracks};
        for (int tick = 0; tick < 2; ++tick) {
            commands_.Tick();
            EXPECT_TRUE(controls_.timerEnabled) << "the watch goes on while the game runs";
        }
        const auto now = test::Snapshot(tracks);
        EXPECT_EQ(now.count("0.mp3") + now.count("1.mp3"), 2u);

        test::WriteFile(c.folder + test::kSeparator + "stop", "\n");
        controls_.folders.clear();
        EXPECT_TRUE(TickUntilTheGameHasEnded());
        for (const char* name : {"started", "stop", "ended"})
            std::filesystem::remove(test::NativePath(c.folder + test::kSeparator + name));
    }
}
