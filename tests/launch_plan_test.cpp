// How a game path is opened: which program runs, with which arguments, in
// which folder, and what the user is told when nothing can start.
#include "launch/launch.h"
#include "launch/posix/plan.h"
#include "launch/posix/wine.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Argv = std::vector<std::string>;

namespace {
class PlanTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(Bin());
        fs::create_directories(Bin64());
        fs::create_directories(Bare());
        // The tools only have to be found, so their scripts are empty. "bin" has wine and
        // xdg-open, "bin64" only wine64 and "bare" only xdg-open; a test picks a machine by
        // pointing env.Path at one of them.
        for (const char* tool : {"wine", "xdg-open"})
            test::WriteScript(Bin() + "/" + tool, "#!/bin/sh\n");
        test::WriteScript(Bin64() + "/wine64", "#!/bin/sh\n");
        test::WriteScript(Bare() + "/xdg-open", "#!/bin/sh\n");
        env.Path = Bin() + ":" + Bin64();
        // Only the name is set here. The folder is not created, so a test that needs something in
        // it must make it first.
        env.Home = root / "home";
        env.CurrentDirectory = root.Path();
    }
    std::string Bin() const { return root / "bin"; }
    std::string Bin64() const { return root / "bin64"; }
    std::string Bare() const { return root / "bare"; }
    TLaunchPlan Plan(const std::string& path) const { return PlanLaunch(path, env); }
    test::TempDir root;
    TLaunchEnvironment env;
};
} // namespace

TEST_F(PlanTest, NativeProgramsRunThemselvesInTheirFolder) {
    fs::create_directories(root / "game dir");
    const std::string script = root / "game dir/run.sh";
    test::WriteScript(script, "#!/bin/sh\nexit 0\n");
    const std::string elf = root / "game dir/native";
    // copy_file takes the permission bits along, so the copy can be executed like the original.
    fs::copy_file("/bin/true", elf);

    for (const std::string& path : {script, elf}) {
        const TLaunchPlan plan = Plan(path);
        EXPECT_TRUE(plan.Error.empty()) << plan.Error;
        EXPECT_EQ(plan.Argv, Argv{path});
        // The folder is the path up to and including its last slash, hence the slash at the end.
        EXPECT_EQ(plan.WorkingDirectory, root / "game dir/");
        EXPECT_TRUE(plan.Waitable);
    }

    // A relative path is taken from our own directory and made whole, since
    // the child starts in another folder.
    const TLaunchPlan relative = Plan("game dir/run.sh");
    EXPECT_EQ(relative.Argv, Argv{script});
    EXPECT_EQ(relative.WorkingDirectory, root / "game dir/");
    test::WriteScript(root / "bare.sh", "#!/bin/sh\n");
    // A name without any slash gets the current directory from env as its folder.
    const TLaunchPlan bareName = Plan("bare.sh");
    EXPECT_EQ(bareName.Argv, Argv{root / "bare.sh"});
    EXPECT_EQ(bareName.WorkingDirectory, root.Path() + "/");
}

TEST_F(PlanTest, ARelativePathNeverBecomesAnOption) {
    // Our own directory could not be told: the path stays relative, but one
    // beginning with "-" must not reach wine or xdg-open as an option.
    struct InDirectory {
        // Saved before the constructor body changes the directory. The current directory belongs
        // to the whole process, so it must be put back for later tests, and before root removes
        // the folder it points to.
        fs::path saved = fs::current_path();
        explicit InDirectory(const fs::path& dir) { fs::current_path(dir); }
        ~InDirectory() { fs::current_path(saved); }
    } in(root.Path());
    // With this empty the planner has nothing to put in front of a relative path, and files are
    // found only because the process itself now stands in root.
    env.CurrentDirectory.clear();
    fs::create_directories(root / "-games");
    test::WriteFile(root / "-games/-mugen.exe", "MZ");
    test::WriteFile(root / "-notes.txt", "hello");
    test::WriteScript(root / "-run.sh", "#!/bin/sh\n");
    test::WriteFile(root / "plain.exe", "MZ");
    // "-games/-mugen.exe" is split into the folder "./-games/" and the name "./-mugen.exe", so
    // neither part begins with "-". "plain.exe" needs no such prefix for its folder, which stays
    // empty and means no change of directory.
    const struct {
        const char* path;
        Argv argv;
        const char* folder;
    } cases[] = {
        // Wine starts in the program's folder and is given it from there.
        {"-games/-mugen.exe", {Bin() + "/wine", "./-mugen.exe"}, "./-games/"},
        {"-notes.txt", {Bin() + "/xdg-open", "./-notes.txt"}, "./"},
        {"-run.sh", {"./-run.sh"}, "./"},
        {"plain.exe", {Bin() + "/wine", "./plain.exe"}, ""},
    };
    for (const auto& c : cases) {
        const TLaunchPlan plan = Plan(c.path);
        EXPECT_TRUE(plan.Error.empty()) << c.path << ": " << plan.Error;
        EXPECT_EQ(plan.Argv, c.argv) << c.path;
        EXPECT_EQ(plan.WorkingDirectory, c.folder) << c.path;
    }
}

TEST_F(PlanTest, WindowsProgramsAndBatchFilesGoToWine) {
    const std::string wine = Bin() + "/wine";
    test::WriteScript(Bin() + "/wineserver", "#!/bin/sh\n");
    const struct {
        const char* name;
        bool batch;
    } cases[] = {{"mugen.exe", false}, {"MUGEN.EXE", false}, {"Mugen.Exe", false},
                 {"start.bat", true},  {"START.BAT", true},  {"go.cmd", true},
                 {"go.CmD", true}};
    for (const auto& c : cases) {
        const std::string path = root / c.name;
        // Every file gets the same bytes, batch files too, so it is the ending of the name, in
        // upper or lower case, that sends a file to cmd.
        test::WriteFile(path, "MZ\x90");
        const TLaunchPlan plan = Plan(path);
        EXPECT_TRUE(plan.Error.empty()) << c.name;
        // A batch file runs by its name in its folder; ".\" keeps "start.bat"
        // from being cmd's own "start".
        EXPECT_EQ(plan.Argv, (c.batch ? Argv{wine, "cmd", "/c", std::string(".\\") + c.name}
                                      : Argv{wine, path}))
            << c.name;
        EXPECT_EQ(plan.WorkingDirectory, root.Path() + "/");
        EXPECT_TRUE(plan.Waitable);
        EXPECT_TRUE(plan.UnderWine);
        // The server is looked for beside the wine that was found, which is why the script for it
        // was put into "bin" above.
        EXPECT_EQ(plan.WineServer, Bin() + "/wineserver");
        // WinePrefix is not set in env, so the default below the home folder is named, although
        // nothing exists there yet.
        EXPECT_EQ(plan.WinePrefix, env.Home + "/.wine");
    }

    // Only wine64 on PATH, as some packagings have it.
    env.Path = Bin64();
    const TLaunchPlan wine64 = Plan(root / "mugen.exe");
    EXPECT_EQ(wine64.Argv, (Argv{Bin64() + "/wine64", root / "mugen.exe"}));
    // "bin64" holds no wineserver, so the field stays empty and the plan is still good.
    EXPECT_EQ(wine64.WineServer, "");

    // No Wine at all: nothing starts, and the user is told what to install.
    env.Path = Bare();
    const TLaunchPlan none = Plan(root / "mugen.exe");
    EXPECT_TRUE(none.Argv.empty());
    EXPECT_FALSE(none.UnderWine);
    // The "/" of TempDir binds tighter than "+", so root and the name are joined before the text
    // around them is added.
    EXPECT_EQ(none.Error, "Can't open \"" + root / "mugen.exe" + "\": " + NoWineText());
    EXPECT_TRUE(none.Error.find("sudo apt install wine wine32:i386") != std::string::npos);
}

TEST_F(PlanTest, A32BitProgramIsRefusedWhereThisWineCanBeSeenToRunOnly64BitOnes) {
    // Debian's script when wine32:i386 is missing.
    const std::string wine = Bin() + "/wine";
    // The planner can tell from the wine32 line of this script that the 32-bit loader is not
    // there: it names a file in a folder that does not exist yet.
    test::WriteScript(wine, "#!/bin/sh -e\nwine32=" + root / "missing/wine" + "\nwine64=" + Bin() +
                                "/wine64\nexec $wine64 \"$@\"\n");
    // Builds the least that passes for a PE image: "MZ" at the start, the header's offset 0x80
    // stored at 0x3c, the signature there and the machine type right after it, low byte first. So
    // 4c 01 reads as 0x014c, 32-bit x86, and 64 86 as 0x8664, 64-bit x86.
    const auto image = [](char low, char high) {
        std::string bytes(0x200, '\0');
        bytes.replace(0, 2, "MZ");
        bytes[0x3c] = '\x80';
        // The length 4 is needed, since a string made from the bare literal would end at its first
        // zero byte.
        bytes.replace(0x80, 4, std::string("PE\0\0", 4));
        bytes[0x84] = low;
        bytes[0x85] = high;
        return bytes;
    };
    test::WriteFile(root / "mugen32.exe", image('\x4c', '\x01'));
    test::WriteFile(root / "mugen64.exe", image('\x64', '\x86'));
    // Only 17 bytes long, so there is no header offset at 0x3c to read.
    test::WriteFile(root / "odd.exe", "MZ not a PE image");
    // Starts the 32-bit program by name, yet is let through: the refusal looks at the file being
    // opened, not at what a batch file will run.
    test::WriteFile(root / "mugen.bat", "@echo off\r\nmugen32.exe\r\n");
    env.WinePrefix = root / "prefix";

    const TLaunchPlan refused = Plan(root / "mugen32.exe");
    EXPECT_TRUE(refused.Argv.empty());
    EXPECT_EQ(refused.Error, "Can't open \"" + root / "mugen32.exe" +
                                 "\": " + Needs32BitWineText(root / "prefix"));
    EXPECT_TRUE(refused.Error.find("sudo dpkg --add-architecture i386 && sudo apt update && sudo "
                                   "apt install wine32:i386") != std::string::npos);
    EXPECT_TRUE(refused.Error.find(root / "prefix") != std::string::npos);

    // What can't be told is left to Wine: a 64-bit program, a file that is
    // no PE image, a batch file.
    for (const char* name : {"mugen64.exe", "odd.exe", "mugen.bat"})
        EXPECT_TRUE(Plan(root / name).Error.empty()) << name;

    // With the 32-bit loader installed, the 32-bit program goes ahead.
    fs::create_directories(root / "missing");
    // The literal is split because "E" is a hex digit and would be taken into the escape. The byte
    // 1 after "ELF" marks a 32-bit file. Nothing else changes, so this file alone lifts the
    // refusal.
    test::WriteScript(root / "missing/wine", "\x7f"
                                             "ELF\x01");
    EXPECT_EQ(Plan(root / "mugen32.exe").Argv, (Argv{wine, root / "mugen32.exe"}));
}

TEST_F(PlanTest, WinesChildrenGetAUtf8CharacterSetAndNativeOnesTheEnvironmentAsItWas) {
    test::WriteScript(root / "run.sh", "#!/bin/sh\n");
    test::WriteFile(root / "mugen.exe", "MZ");
    test::WriteFile(root / "go.bat", "@echo off\r\n");

    // Nothing taken at the press: the child gets ours.
    EXPECT_FALSE(Plan(root / "mugen.exe").Environment);

    // LANG=C names no UTF-8 character set, so LC_CTYPE is added at the end for Wine's children and
    // the other entries keep their value and order.
    env.Variables = {"LANG=C", "PATH=" + env.Path, "HOME=" + env.Home};
    const std::vector<std::string> utf8 = {"LANG=C", "PATH=" + env.Path, "HOME=" + env.Home,
                                           "LC_CTYPE=C.UTF-8"};
    EXPECT_EQ(Plan(root / "mugen.exe").Environment, utf8);
    EXPECT_EQ(Plan(root / "go.bat").Environment, utf8);
    // A native script goes through no Wine, so its list must come back without the addition.
    EXPECT_EQ(Plan(root / "run.sh").Environment, env.Variables);

    // The locale is UTF-8 already, so nothing is added even for Wine.
    env.Variables = {"LANG=C.UTF-8"};
    EXPECT_EQ(Plan(root / "mugen.exe").Environment, env.Variables);
}

TEST_F(PlanTest, OnlyABatchFilesNameIsCheckedForWhatCmdWouldMisread) {
    // cmd reads the name after "/c" as a command line of its own.
    const std::string wine = Bin() + "/wine";
    // Each refused name holds one kind of character cmd would act on, or a control character.
    // Spaces, quotes like the one in "it's", "$", "!", brackets, "+" and "~" pass. So do the UTF-8
    // bytes of "ü", which are negative in a signed char and would look like control characters to
    // a careless comparison. "a&b.exe" passes because it never goes through cmd.
    const struct {
        std::string name;
        bool refused;
    } cases[] = {
        {"a&calc.bat", true},       {"a|b.bat", true},         {"a<b.cmd", true},
        {"a>b.bat", true},          {"a^b.bat", true},         {"%PATH%.bat", true},
        {"a(1).bat", true},         {"say \"hi\".bat", true},  {"line\nbreak.bat", true},
        {"tab\there.bat", true},    {"a,b.bat", true},         {"a;b.bat", true},
        {"a=b.bat", true},          {"a*b.bat", true},         {"a?b.bat", true},
        {"a\\b.bat", true},         {"plain name.bat", false}, {"it's $x ok!.cmd", false},
        {"M\xc3\xbcll.bat", false}, {"a[1]+b~1.bat", false},   {"a&b.exe", false},
    };
    for (const auto& c : cases) {
        const std::string path = root / c.name;
        test::WriteFile(path, "@echo off\r\n");
        const TLaunchPlan plan = Plan(path);
        // A refusal leaves Argv empty, so nothing can be started by mistake, and the message names
        // the full path as well as the forbidden characters.
        if (c.refused) {
            EXPECT_TRUE(plan.Argv.empty()) << c.name;
            EXPECT_EQ(plan.Error,
                      "Can't open \"" + path +
                          "\": the batch interpreter can't run a file whose name holds any of & | "
                          "< > ^ % ( ) \" , ; = * ? \\ or a control character; rename it")
                << c.name;
        } else {
            EXPECT_TRUE(plan.Error.empty()) << c.name << ": " << plan.Error;
            // Only the program is compared, because the list holds batch files and an .exe, whose
            // further arguments differ.
            EXPECT_EQ(plan.Argv.front(), wine) << c.name;
        }
    }

    // The folder may be called anything: only the name reaches cmd.
    for (const char* folder : {"Tom & Jerry", "MUGEN (1.1) & Co 100%", "a;b=c,d"}) {
        fs::create_directories(root / folder);
        test::WriteFile(root / folder + "/go.bat", "@echo off\r\n");
        const TLaunchPlan plan = Plan(root / folder + "/go.bat");
        // The odd characters of the folder end up in WorkingDirectory, which is no part of the
        // command line that cmd parses.
        EXPECT_EQ(plan.Argv, (Argv{wine, "cmd", "/c", ".\\go.bat"})) << folder;
        EXPECT_EQ(plan.WorkingDirectory, root / folder + "/") << folder;
    }
    // The same holds when the odd folder comes from the current directory and the path is a bare
    // name.
    env.CurrentDirectory = root / "Tom & Jerry";
    EXPECT_EQ(Plan("go.bat").Argv, (Argv{wine, "cmd", "/c", ".\\go.bat"}));
    EXPECT_EQ(Plan("go.bat").WorkingDirectory, root / "Tom & Jerry/");

    // A Windows-style path runs in the folder Wine maps it to.
    const std::string prefix = root / "prefix";
    fs::create_directories(prefix + "/drive_c/a&b");
    fs::create_directories(prefix + "/dosdevices");
    // Wine keeps its drives as links in "dosdevices". The target is relative to that folder, so
    // "../drive_c" leads to drive_c in the prefix.
    fs::create_directory_symlink("../drive_c", prefix + "/dosdevices/c:");
    test::WriteFile(prefix + "/drive_c/a&b/go.bat", "@echo off\r\n");
    test::WriteFile(prefix + "/drive_c/a&b/a;b.bat", "@echo off\r\n");
    env.WinePrefix = prefix;
    const TLaunchPlan drive = Plan("c:\\a&b\\go.bat");
    EXPECT_EQ(drive.Argv, (Argv{wine, "cmd", "/c", ".\\go.bat"}));
    // The folder is reached through the drive's link and is not resolved to "drive_c".
    EXPECT_EQ(drive.WorkingDirectory, prefix + "/dosdevices/c:/a&b/");
    // The check on the name also applies to what follows the last backslash of a Windows-style
    // path.
    EXPECT_TRUE(Plan("c:\\a&b\\a;b.bat").Error.find("rename it") != std::string::npos);
}

TEST_F(PlanTest, WindowsStylePathsAreFoundInTheWinePrefixWithoutRegardToCase) {
    const std::string prefix = root / "prefix";
    fs::create_directories(prefix + "/drive_c/Games/MUGEN");
    fs::create_directories(prefix + "/dosdevices");
    fs::create_directory_symlink("../drive_c", prefix + "/dosdevices/c:");
    test::WriteFile(prefix + "/drive_c/Games/MUGEN/Mugen.exe", "MZ");
    test::WriteFile(prefix + "/drive_c/Games/MUGEN/Start.bat", "@echo off\r\n");
    test::WriteFile(prefix + "/drive_c/top.exe", "MZ");
    env.WinePrefix = prefix;
    const std::string wine = Bin() + "/wine";
    // Spelled as on disk. Linux tells upper from lower case, so the typed "games\mugen" has to be
    // matched to these names before it can serve as a working directory.
    const std::string folder = prefix + "/dosdevices/c:/Games/MUGEN/";

    TLaunchPlan plan = Plan("c:\\games\\mugen\\mugen.exe");
    EXPECT_TRUE(plan.Error.empty()) << plan.Error;
    // Wine is handed the path as written and resolves it itself.
    EXPECT_EQ(plan.Argv, (Argv{wine, "c:\\games\\mugen\\mugen.exe"}));
    EXPECT_EQ(plan.WorkingDirectory, folder);

    plan = Plan("C:/Games/Mugen/START.BAT");
    // Here the name on disk, "Start.bat", replaces the typed "START.BAT", whereas an .exe keeps
    // its typed path. Forward slashes work like backslashes.
    EXPECT_EQ(plan.Argv, (Argv{wine, "cmd", "/c", ".\\Start.bat"}));
    EXPECT_EQ(plan.WorkingDirectory, folder);

    // A drive letter and ":" directly followed by the name.
    plan = Plan("c:top.exe");
    EXPECT_EQ(plan.Argv, (Argv{wine, "c:top.exe"}));
    // No folder is given after the colon, so the root of the drive is used.
    EXPECT_EQ(plan.WorkingDirectory, prefix + "/dosdevices/c:/");

    // Without WINEPREFIX, the default prefix in the home folder.
    env.WinePrefix.clear();
    fs::create_directories(env.Home);
    // Makes the default prefix a link to the one built above, so the same files are found; the
    // expected folder still goes by the ".wine" path.
    fs::create_directory_symlink(prefix, env.Home + "/.wine");
    EXPECT_EQ(Plan("c:\\games\\mugen\\mugen.exe").WorkingDirectory,
              env.Home + "/.wine/dosdevices/c:/Games/MUGEN/");

    // Three ways to miss: no such file in a folder that exists, no such drive, and no such folder.
    // The message must repeat the path as typed, not the place it was mapped to.
    for (const char* missing :
         {"c:\\games\\mugen\\nothere.exe", "d:\\mugen\\mugen.exe", "c:\\mugen\\mugen.exe"}) {
        plan = Plan(missing);
        EXPECT_TRUE(plan.Argv.empty()) << missing;
        EXPECT_TRUE(plan.Error.find(missing) != std::string::npos) << plan.Error;
        EXPECT_TRUE(plan.Error.find("No such file") != std::string::npos) << plan.Error;
    }
    plan = Plan("c:\\games\\mugen");
    EXPECT_TRUE(plan.Error.find("Is a directory") != std::string::npos) << plan.Error;

    // The designed default path on a machine without Wine names Wine.
    env.Path = Bare();
    // The loop above got "No such file" for this very path. With no Wine on the search path, its
    // absence is reported instead, as it is what the user has to fix first.
    plan = Plan("c:\\mugen\\mugen.exe");
    EXPECT_TRUE(plan.Argv.empty());
    EXPECT_TRUE(plan.Error.find("Wine") != std::string::npos) << plan.Error;
}

TEST_F(PlanTest, AnyOtherFileGoesToTheDesktopWithNothingToWaitFor) {
    test::WriteFile(root / "readme.txt", "hello");
    // Written like the runnable scripts but without a "#!" line, so it counts as a document and
    // not as a program.
    test::WriteScript(root / "flagged.txt", "no interpreter line");
    for (const char* name : {"readme.txt", "flagged.txt"}) {
        const TLaunchPlan plan = Plan(root / name);
        EXPECT_EQ(plan.Argv, (Argv{Bin() + "/xdg-open", root / name}));
        // xdg-open hands the file to another program and may return long before that is closed, so
        // its end says nothing about the file's.
        EXPECT_FALSE(plan.Waitable);
    }
    // This folder has wine64 but no xdg-open, so a document can't be opened and the message must
    // name the tool.
    env.Path = Bin64();
    const TLaunchPlan none = Plan(root / "readme.txt");
    EXPECT_TRUE(none.Argv.empty());
    EXPECT_TRUE(none.Error.find("xdg-open") != std::string::npos) << none.Error;
}

TEST_F(PlanTest, NothingStartsForPathsThatCannotBeOpened) {
    fs::create_directories(root / "folder");
    test::WriteFile(root / "noexec.sh", "#!/bin/sh\nexit 0\n");
    // Takes away the execute bits for certain. The contents still mark the file as a program, so
    // it is refused and not passed to xdg-open like "readme.txt".
    chmod((root / "noexec.sh").c_str(), 0644);
    test::WriteFile(root / "noexec.elf", "\x7f"
                                         "ELF....");
    chmod((root / "noexec.elf").c_str(), 0644);
    // The reasons are the system's own error texts. "noexec.sh/x" treats a plain file as a folder,
    // which is a different error from a missing folder, and an empty path counts as missing.
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {"", "No such file or directory"},
        {root / "missing.sh", "No such file or directory"},
        {root / "missing/dir/game", "No such file or directory"},
        {root / "folder", "Is a directory"},
        {root / "folder/", "Is a directory"},
        {root / "noexec.sh", "Permission denied"},
        {root / "noexec.elf", "Permission denied"},
        {root / "noexec.sh/x", "Not a directory"},
    };
    for (const auto& c : cases) {
        const TLaunchPlan plan = Plan(c.path);
        EXPECT_TRUE(plan.Argv.empty()) << c.path;
        // The whole text is compared, with the path as given; for the empty path it is: Can't open
        // "": No such file or directory. The plan's text has no full stop at the end.
        EXPECT_EQ(plan.Error, "Can't open \"" + c.path + "\": " + c.reason);
    }
}
