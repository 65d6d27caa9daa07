// How a game path is opened: which program runs, with which arguments, in
// which folder, and what the user is told when nothing can start.
#include "launch/launch.h"
#include "launch/posix/plan.h"
#include "launch/posix/wine.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Argv = std::vector<std::string>;

namespace {
class PlanTest : public ::testing::Test {
  protected:
    // Each tool folder plays one kind of installation: Bin has wine and xdg-open, Bin64 only
    // wine64, Bare only xdg-open. None has a wineserver, so a test that expects one in the plan
    // must write it first.
    void SetUp() override {
        fs::create_directories(Bin());
        fs::create_directories(Bin64());
        fs::create_directories(Bare());
        for (const char* tool : {"wine", "xdg-open"})
            test::WriteScript(Bin() + "/" + tool, "#!/bin/sh\n");
        test::WriteScript(Bin64() + "/wine64", "#!/bin/sh\n");
        test::WriteScript(Bare() + "/xdg-open", "#!/bin/sh\n");
        // Bin comes before Bin64, and the tests count on plain wine being chosen while both are on
        // PATH.
        env.Path = Bin() + ":" + Bin64();
        // Only a name so far: the folder is not created here, and a test that needs the default
        // prefix inside it has to make it.
        env.Home = root / "home";
        env.CurrentDirectory = root.Path();
    }
    std::string Bin() const { return root / "bin"; }
    std::string Bin64() const { return root / "bin64"; }
    std::string Bare() const { return root / "bare"; }
    // A refusal comes out of PlanLaunch as an Exception, which is not caught here, so an
    // unexpected one fails the test.
    TLaunchPlan Plan(const std::string& path) const { return PlanLaunch(path, env); }
    // What the user is told when nothing can start.
    std::string Refusal(const std::string& path) const {
        // PlanLaunch reports a refusal by throwing, so the text is taken from the exception. A
        // normal return means a plan was made, which is the failure in this case.
        try {
            PlanLaunch(path, env);
        } catch (const Exception& e) {
            return e.Message();
        }
        // ADD_FAILURE records the failure but does not leave the function, so an empty string is
        // still returned and the calling test goes on.
        ADD_FAILURE() << path << " would start";
        return {};
    }
    test::TempDir root;
    TLaunchEnvironment env;
};
} // namespace

TEST_F(PlanTest, NativeProgramsRunThemselvesInTheirFolder) {
    fs::create_directories(root / "game dir");
    const std::string script = root / "game dir/run.sh";
    test::WriteScript(script, "#!/bin/sh\nexit 0\n");
    const std::string elf = root / "game dir/native";
    // A real binary, so that the native route is tried with a true ELF header as well as with a
    // "#!" line. copy_file carries the permission bits over, which keeps the copy executable.
    fs::copy_file("/bin/true", elf);

    for (const std::string& path : {script, elf}) {
        const TLaunchPlan plan = Plan(path);
        EXPECT_EQ(plan.Argv, Argv{path});
        // The folder is expected with its closing slash, here and in the other tests, so a plan
        // that dropped it would fail these comparisons.
        EXPECT_EQ(plan.WorkingDirectory, root / "game dir/");
        EXPECT_TRUE(plan.Waitable);
    }

    // A relative path is taken from our own directory and made whole, since
    // the child starts in another folder.
    const TLaunchPlan relative = Plan("game dir/run.sh");
    EXPECT_EQ(relative.Argv, Argv{script});
    EXPECT_EQ(relative.WorkingDirectory, root / "game dir/");
    test::WriteScript(root / "bare.sh", "#!/bin/sh\n");
    const TLaunchPlan bareName = Plan("bare.sh");
    EXPECT_EQ(bareName.Argv, Argv{root / "bare.sh"});
    EXPECT_EQ(bareName.WorkingDirectory, root.Path() + "/");
}

TEST_F(PlanTest, ARelativePathNeverBecomesAnOption) {
    // Our own directory could not be told: the path stays relative, but one
    // beginning with "-" must not reach wine or xdg-open as an option.
    struct InDirectory {
        // The member initializer runs before the constructor's body, so this holds the old
        // directory by the time the body changes it.
        fs::path saved = fs::current_path();
        explicit InDirectory(const fs::path& dir) { fs::current_path(dir); }
        // The local object goes away at the end of the test body, before the fixture's root does,
        // so the process is back in its old directory before the temporary folder it stood in is
        // destroyed.
        ~InDirectory() { fs::current_path(saved); }
    } in(root.Path());
    // The process really stands in root now, so the relative paths below name existing files
    // although env can't say where they are.
    env.CurrentDirectory.clear();
    fs::create_directories(root / "-games");
    test::WriteFile(root / "-games/-mugen.exe", "MZ");
    test::WriteFile(root / "-notes.txt", "hello");
    test::WriteScript(root / "-run.sh", "#!/bin/sh\n");
    test::WriteFile(root / "plain.exe", "MZ");
    // For "-games/-mugen.exe" the folder becomes "./-games/" and the program "./-mugen.exe", each
    // with a "./" of its own because each begins with "-". "plain.exe" has no folder part, so its
    // folder stays empty, meaning no change of directory, yet Wine still gets "./plain.exe".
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
        SCOPED_TRACE(c.path);
        const TLaunchPlan plan = Plan(c.path);
        EXPECT_EQ(plan.Argv, c.argv) << c.path;
        EXPECT_EQ(plan.WorkingDirectory, c.folder) << c.path;
    }
}

TEST_F(PlanTest, WindowsProgramsAndBatchFilesGoToWine) {
    const std::string wine = Bin() + "/wine";
    // Placed beside wine so that the plan has a server to name. The wine64 part below relies on
    // Bin64 having none.
    test::WriteScript(Bin() + "/wineserver", "#!/bin/sh\n");
    const struct {
        const char* name;
        bool batch;
    } cases[] = {{"mugen.exe", false}, {"MUGEN.EXE", false}, {"Mugen.Exe", false},
                 {"start.bat", true},  {"START.BAT", true},  {"go.cmd", true},
                 {"go.CmD", true}};
    for (const auto& c : cases) {
        const std::string path = root / c.name;
        // Three bytes are too few to reach the PE header offset at 0x3c, so nothing can be told
        // about the program's width and the route is decided by the name's ending.
        test::WriteFile(path, "MZ\x90");
        SCOPED_TRACE(c.name);
        const TLaunchPlan plan = Plan(path);
        // A batch file runs by its name in its folder; ".\" keeps "start.bat"
        // from being cmd's own "start".
        EXPECT_EQ(plan.Argv, (c.batch ? Argv{wine, "cmd", "/c", std::string(".\\") + c.name}
                                      : Argv{wine, path}))
            << c.name;
        EXPECT_EQ(plan.WorkingDirectory, root.Path() + "/");
        EXPECT_TRUE(plan.Waitable);
        EXPECT_TRUE(plan.UnderWine);
        EXPECT_EQ(plan.WineServer, Bin() + "/wineserver");
        // env.WinePrefix is unset in this test, so the prefix expected is the default one under
        // the home folder.
        EXPECT_EQ(plan.WinePrefix, env.Home + "/.wine");
    }

    // Only wine64 on PATH, as some packagings have it.
    env.Path = Bin64();
    // The file is still there from the loop's first round; only PATH has changed. The spellings in
    // the loop are separate files on a file system that respects case.
    const TLaunchPlan wine64 = Plan(root / "mugen.exe");
    // The parentheses keep the preprocessor from taking the comma inside the braces as one between
    // macro arguments.
    EXPECT_EQ(wine64.Argv, (Argv{Bin64() + "/wine64", root / "mugen.exe"}));
    EXPECT_EQ(wine64.WineServer, "");

    // No Wine at all: nothing starts, and the user is told what to install.
    env.Path = Bare();
    // Bare does have xdg-open, so this also shows that a Windows program is not handed to the
    // desktop when Wine is missing.
    const std::string none = Refusal(root / "mugen.exe");
    // "/" binds tighter than "+", so root / "mugen.exe" is joined into a path first and the text
    // is added around it.
    EXPECT_EQ(none, "Can't open \"" + root / "mugen.exe" + "\": " + NoWineText());
    // The line above compares against NoWineText itself and would pass whatever that said; this
    // one pins the command the user is to type.
    EXPECT_TRUE(none.find("sudo apt install wine wine32:i386") != std::string::npos);
}

// The evidence is the text of the wine script, which names a 32-bit loader. A refusal needs both
// that loader to be absent and the program's header to say 32-bit; when either can't be shown, the
// program goes ahead.
TEST_F(PlanTest, A32BitProgramIsRefusedWhereThisWineCanBeSeenToRunOnly64BitOnes) {
    // Debian's script when wine32:i386 is missing.
    const std::string wine = Bin() + "/wine";
    // The wine32 path points into a folder that does not exist until the end of the test, where
    // creating the loader turns the refusal into a plan.
    test::WriteScript(wine, "#!/bin/sh -e\nwine32=" + root / "missing/wine" + "\nwine64=" + Bin() +
                                "/wine64\nexec $wine64 \"$@\"\n");
    // Builds the least of a PE image that tells its machine type: "MZ" at 0, the header's offset
    // at 0x3c, the signature at that offset, and the two-byte machine field right after it, low
    // byte first.
    const auto image = [](char low, char high) {
        std::string bytes(0x200, '\0');
        bytes.replace(0, 2, "MZ");
        // The offset is a four-byte little-endian number. The other three bytes stay zero from the
        // fill, so it reads 0x80, where the signature goes.
        bytes[0x3c] = '\x80';
        // The length of 4 is needed because the literal holds zero bytes. Without it the string
        // would end after "PE", and replacing four bytes by two would shift all that follows.
        bytes.replace(0x80, 4, std::string("PE\0\0", 4));
        bytes[0x84] = low;
        bytes[0x85] = high;
        return bytes;
    };
    // Low byte first, 0x4c and 0x01 make 0x014c, the PE machine type for 32-bit x86; the next
    // file's 0x64 and 0x86 make 0x8664, the one for 64-bit x86.
    test::WriteFile(root / "mugen32.exe", image('\x4c', '\x01'));
    test::WriteFile(root / "mugen64.exe", image('\x64', '\x86'));
    test::WriteFile(root / "odd.exe", "MZ not a PE image");
    // The batch file calls the very program refused above, but only the file that is opened is
    // judged, not what it goes on to start.
    test::WriteFile(root / "mugen.bat", "@echo off\r\nmugen32.exe\r\n");
    env.WinePrefix = root / "prefix";

    const std::string refused = Refusal(root / "mugen32.exe");
    EXPECT_EQ(refused, "Can't open \"" + root / "mugen32.exe" +
                           "\": " + Needs32BitWineText(root / "prefix"));
    EXPECT_TRUE(refused.find("sudo dpkg --add-architecture i386 && sudo apt update && sudo "
                             "apt install wine32:i386") != std::string::npos);
    EXPECT_TRUE(refused.find(root / "prefix") != std::string::npos);

    // What can't be told is left to Wine: a 64-bit program, a file that is
    // no PE image, a batch file.
    for (const char* name : {"mugen64.exe", "odd.exe", "mugen.bat"})
        EXPECT_NO_THROW(Plan(root / name)) << name;

    // With the 32-bit loader installed, the 32-bit program goes ahead.
    fs::create_directories(root / "missing");
    // The literal is in two pieces because "E" is a hex digit and would be read as part of the
    // \x7f escape. The byte after "ELF" is the class, where 1 means 32-bit.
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

    env.Variables = {"LANG=C", "PATH=" + env.Path, "HOME=" + env.Home};
    // LANG=C does not name UTF-8, so LC_CTYPE is added at the end and the variables before it keep
    // their order and values.
    const std::vector<std::string> utf8 = {"LANG=C", "PATH=" + env.Path, "HOME=" + env.Home,
                                           "LC_CTYPE=C.UTF-8"};
    // Environment is optional. Compared with a plain vector, an empty one counts as unequal, so
    // this also checks that an environment was set.
    EXPECT_EQ(Plan(root / "mugen.exe").Environment, utf8);
    EXPECT_EQ(Plan(root / "go.bat").Environment, utf8);
    EXPECT_EQ(Plan(root / "run.sh").Environment, env.Variables);

    // The locale already names UTF-8, so nothing is to be added, even for Wine.
    env.Variables = {"LANG=C.UTF-8"};
    EXPECT_EQ(Plan(root / "mugen.exe").Environment, env.Variables);
}

TEST_F(PlanTest, OnlyABatchFilesNameIsCheckedForWhatCmdWouldMisread) {
    // cmd reads the name after "/c" as a command line of its own.
    const std::string wine = Bin() + "/wine";
    // A backslash is an ordinary character in a Linux file name, so "a\b.bat" is one file here and
    // not a folder with a file in it. The UTF-8 bytes of "Müll.bat" must not be taken for control
    // characters. "a&b.exe" passes because it goes to Wine without cmd in between.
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
        SCOPED_TRACE(c.name);
        if (c.refused)
            EXPECT_EQ(Refusal(path),
                      "Can't open \"" + path +
                          "\": the batch interpreter can't run a file whose name holds any of & | "
                          "< > ^ % ( ) \" , ; = * ? \\ or a control character; rename it");
        else
            EXPECT_EQ(Plan(path).Argv.front(), wine);
    }

    // The folder may be called anything: only the name reaches cmd.
    for (const char* folder : {"Tom & Jerry", "MUGEN (1.1) & Co 100%", "a;b=c,d"}) {
        fs::create_directories(root / folder);
        test::WriteFile(root / folder + "/go.bat", "@echo off\r\n");
        const TLaunchPlan plan = Plan(root / folder + "/go.bat");
        EXPECT_EQ(plan.Argv, (Argv{wine, "cmd", "/c", ".\\go.bat"})) << folder;
        EXPECT_EQ(plan.WorkingDirectory, root / folder + "/") << folder;
    }
    // The same folder reached the other way, as the current directory of a bare name, so the "&"
    // comes in through env and not through the path.
    env.CurrentDirectory = root / "Tom & Jerry";
    EXPECT_EQ(Plan("go.bat").Argv, (Argv{wine, "cmd", "/c", ".\\go.bat"}));
    EXPECT_EQ(Plan("go.bat").WorkingDirectory, root / "Tom & Jerry/");

    // A Windows-style path runs in the folder Wine maps it to.
    const std::string prefix = root / "prefix";
    fs::create_directories(prefix + "/drive_c/a&b");
    fs::create_directories(prefix + "/dosdevices");
    // The link's target is relative to dosdevices, where the link lies, so it leads to
    // prefix/drive_c. This is how a Wine prefix maps a drive letter to a folder.
    fs::create_directory_symlink("../drive_c", prefix + "/dosdevices/c:");
    test::WriteFile(prefix + "/drive_c/a&b/go.bat", "@echo off\r\n");
    test::WriteFile(prefix + "/drive_c/a&b/a;b.bat", "@echo off\r\n");
    env.WinePrefix = prefix;
    const TLaunchPlan drive = Plan("c:\\a&b\\go.bat");
    EXPECT_EQ(drive.Argv, (Argv{wine, "cmd", "/c", ".\\go.bat"}));
    // The folder is given by way of the "c:" link, not as drive_c, which is what the link leads
    // to.
    EXPECT_EQ(drive.WorkingDirectory, prefix + "/dosdevices/c:/a&b/");
    // The "&" in the folder is accepted, as just shown; the ";" in the name is what brings the
    // refusal.
    EXPECT_TRUE(Refusal("c:\\a&b\\a;b.bat").find("rename it") != std::string::npos);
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
    // Spelled as on disk. The paths below are written in other cases, so matching this string
    // shows that the real names were looked up.
    const std::string folder = prefix + "/dosdevices/c:/Games/MUGEN/";

    TLaunchPlan plan = Plan("c:\\games\\mugen\\mugen.exe");
    // Wine is handed the path as written and resolves it itself.
    EXPECT_EQ(plan.Argv, (Argv{wine, "c:\\games\\mugen\\mugen.exe"}));
    EXPECT_EQ(plan.WorkingDirectory, folder);

    plan = Plan("C:/Games/Mugen/START.BAT");
    // Only the name reaches cmd, and it is the one found on disk: "START.BAT" was asked for and
    // "Start.bat" is passed on. Forward slashes after the drive letter work as well.
    EXPECT_EQ(plan.Argv, (Argv{wine, "cmd", "/c", ".\\Start.bat"}));
    EXPECT_EQ(plan.WorkingDirectory, folder);

    // A drive letter and ":" directly followed by the name.
    plan = Plan("c:top.exe");
    EXPECT_EQ(plan.Argv, (Argv{wine, "c:top.exe"}));
    EXPECT_EQ(plan.WorkingDirectory, prefix + "/dosdevices/c:/");

    // Without WINEPREFIX, the default prefix in the home folder.
    env.WinePrefix.clear();
    fs::create_directories(env.Home);
    // The default prefix is itself a link to the one used so far. The folder expected below begins
    // with the home path, so that link is left unresolved.
    fs::create_directory_symlink(prefix, env.Home + "/.wine");
    EXPECT_EQ(Plan("c:\\games\\mugen\\mugen.exe").WorkingDirectory,
              env.Home + "/.wine/dosdevices/c:/Games/MUGEN/");

    // Three ways to be missing: no such file in a folder that exists, no link for the drive
    // letter, and no such folder on a drive that exists.
    for (const char* missing :
         {"c:\\games\\mugen\\nothere.exe", "d:\\mugen\\mugen.exe", "c:\\mugen\\mugen.exe"}) {
        const std::string refused = Refusal(missing);
        EXPECT_TRUE(refused.find(missing) != std::string::npos) << refused;
        EXPECT_TRUE(refused.find("No such file") != std::string::npos) << refused;
    }
    const std::string aFolder = Refusal("c:\\games\\mugen");
    EXPECT_TRUE(aFolder.find("Is a directory") != std::string::npos) << aFolder;

    // The designed default path on a machine without Wine names Wine.
    env.Path = Bare();
    // With Wine on PATH this same path was refused above as "No such file". Without Wine, its
    // absence has to be what the user hears about, since installing it comes first.
    const std::string noWine = Refusal("c:\\mugen\\mugen.exe");
    EXPECT_TRUE(noWine.find("Wine") != std::string::npos) << noWine;
}

TEST_F(PlanTest, AnyOtherFileGoesToTheDesktopWithNothingToWaitFor) {
    test::WriteFile(root / "readme.txt", "hello");
    // Written with the same helper as the runnable scripts but without a "#!" line, so it still
    // counts as a document and goes to xdg-open.
    test::WriteScript(root / "flagged.txt", "no interpreter line");
    for (const char* name : {"readme.txt", "flagged.txt"}) {
        const TLaunchPlan plan = Plan(root / name);
        EXPECT_EQ(plan.Argv, (Argv{Bin() + "/xdg-open", root / name}));
        EXPECT_FALSE(plan.Waitable);
    }
    // Bin64 has no xdg-open, so there is nothing left to hand the document to.
    env.Path = Bin64();
    const std::string none = Refusal(root / "readme.txt");
    EXPECT_TRUE(none.find("xdg-open") != std::string::npos) << none;
}

TEST_F(PlanTest, NothingStartsForPathsThatCannotBeOpened) {
    fs::create_directories(root / "folder");
    test::WriteFile(root / "noexec.sh", "#!/bin/sh\nexit 0\n");
    // Sets the mode outright, so no execute bit is there whatever the helper or the umask left.
    chmod((root / "noexec.sh").c_str(), 0644);
    test::WriteFile(root / "noexec.elf", "\x7f"
                                         "ELF....");
    chmod((root / "noexec.elf").c_str(), 0644);
    // The two noexec files are programs by their first bytes, so the missing permission is
    // reported and they are not passed to the desktop as documents. In "noexec.sh/x" a plain file
    // stands where a folder should, which is another error than a missing path.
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
    for (const auto& c : cases)
        EXPECT_EQ(Refusal(c.path), "Can't open \"" + c.path + "\": " + c.reason);
}

// The Exec line as the Desktop Entry format splits it: double quotes with
// their four escapes, the string value's own escapes first, field codes
// dropped; never a shell.
TEST(DesktopEntry, TheExecLineIsSplitByTheFormatsQuotingAndItsFieldCodesDropped) {
    // Backslashes pass three layers: the C++ literal, the entry's string value, then the Exec
    // quoting. Eight of them before "mugen" are four in the file, two after the string value's
    // escapes and one in the argument. "\s" turns into a space in the second layer, before the
    // line is split, so it separates arguments outside quotes and stays part of one inside them.
    const struct {
        const char* exec;
        Argv argv;
    } cases[] = {
        {"game", {"game"}},
        {"  \"/opt/my\\sgame/run\"  -x  ", {"/opt/my game/run", "-x"}},
        {"/opt/my\\sgame/run", {"/opt/my", "game/run"}},
        {"/opt/my\\\\ game/run", {"/opt/my game/run"}},
        {"\"/opt/a b/run\" %U %f --file=%f", {"/opt/a b/run", "--file="}},
        {"run \"say \\\\\"hi\\\\\" \\\\$HOME \\\\`x\\\\` \\\\\\\\\"",
         {"run", "say \"hi\" $HOME `x` \\"}},
        {"run 100%% \"%f\" \"\"", {"run", "100%", "%f", ""}},
        {"run ; rm -rf ~ | $(x) > out", {"run", ";", "rm", "-rf", "~", "|", "$(x)", ">", "out"}},
        {"env WINEPREFIX=\"/home/u/.wine\" wine C:\\\\\\\\mugen\\\\\\\\mugen.exe",
         {"env", "WINEPREFIX=/home/u/.wine", "wine", "C:\\mugen\\mugen.exe"}},
    };
    // A field code that is a whole argument takes the argument with it, as "%U" does, while
    // "--file=%f" keeps "--file=". "%%" gives one "%", a quoted "%f" stays as it is, and a quoted
    // empty string remains an empty argument.
    for (const auto& c : cases) {
        // The text ends without a line break, so the last line has to be read without one too.
        const auto entry =
            ParseDesktopEntry(std::string("[Desktop Entry]\nType=Application\nExec=") + c.exec);
        ASSERT_TRUE(entry) << c.exec;
        EXPECT_EQ(entry->Argv, c.argv) << c.exec;
    }
    // What starts no program.
    for (const char* text : {
             "[Desktop Entry]\nType=Link\nURL=https://example.invalid/\nExec=game\n",
             "[Desktop Entry]\nType=Application\nName=Game\n",
             "[Desktop Entry]\nType=Application\nExec=\"game\n",
             "[Desktop Entry]\nType=Application\nExec=%U\n",
             "[Other]\nType=Application\nExec=game\n",
             "Type=Application\nExec=game\n",
             "",
         })
        EXPECT_FALSE(ParseDesktopEntry(text)) << text;
    // The main group's keys alone, the first of each; comments, spaces and
    // CR LF as the format allows.
    const auto entry = ParseDesktopEntry(
        "# made by hand\r\n[Desktop Entry]\r\nExec = first\r\nExec=second\r\nType=Application\r\n"
        "Path=/games/my\\sgame\r\n[Desktop Action New]\r\nExec=other\r\nPath=/elsewhere\r\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->Argv, Argv{"first"});
    // Path is a plain string value: its "\s" becomes a space, but it is not split into arguments
    // as Exec is.
    EXPECT_EQ(entry->Path, "/games/my game");
}

TEST_F(PlanTest, ADesktopEntryRunsItsCommandAndWinesOwnEntriesAreWatchedUntilThePrefixEnds) {
    test::WriteScript(Bin() + "/wineserver", "#!/bin/sh\n");
    // Makes "env" resolve to a file in Bin, so the expected command below does not depend on the
    // machine's own env.
    test::WriteScript(Bin() + "/env", "#!/bin/sh\n");
    fs::create_directories(root / "game dir");
    const std::string game = root / "game dir/run.sh";
    test::WriteScript(game, "#!/bin/sh\n");
    env.Variables = {"PATH=" + env.Path, "LANG=C.UTF-8"};
    // Returns the path of the file it wrote, so the result can go straight to Refusal; the entry
    // lambda below passes it to Plan.
    const auto write = [&](const std::string& name, const std::string& body) {
        test::WriteFile(root / name, "[Desktop Entry]\nType=Application\n" + body);
        return root / name;
    };
    const auto entry = [&](const std::string& name, const std::string& body) {
        return Plan(write(name, body));
    };

    TLaunchPlan plan = entry("a.desktop", "Exec=\"" + game + "\" %u\n");
    EXPECT_EQ(plan.Argv, Argv{game});
    EXPECT_EQ(plan.WorkingDirectory, root / "game dir/") << "the program's folder";
    EXPECT_TRUE(plan.Waitable);
    EXPECT_FALSE(plan.UnderWine);

    // A bare name is found on PATH, and runs where the entry says.
    plan = entry("b.desktop", "Exec=xdg-open x\nPath=/somewhere\n");
    EXPECT_EQ(plan.Argv, (Argv{Bin() + "/xdg-open", "x"}));
    // Nothing here creates /somewhere: the entry's Path is taken over as written, and planning
    // does not fail over it.
    EXPECT_EQ(plan.WorkingDirectory, "/somewhere");
    EXPECT_FALSE(plan.UnderWine);

    // What Wine's menu entries hold: the prefix's server is waited for, the
    // entry's prefix named to it.
    plan = entry("wine.desktop",
                 "Exec=env WINEPREFIX=\"/home/u/.wine-mugen\" wine "
                 "C:\\\\\\\\windows\\\\\\\\command\\\\\\\\start.exe /Unix /home/u/MUGEN.lnk\n"
                 "Path=/home/u/.wine-mugen/dosdevices/c:/mugen\n");
    // Only the first word is looked up on PATH. The "wine" after env stays a bare name, to be
    // found by env itself when it runs.
    EXPECT_EQ(plan.Argv, (Argv{Bin() + "/env", "WINEPREFIX=/home/u/.wine-mugen", "wine",
                               "C:\\windows\\command\\start.exe", "/Unix", "/home/u/MUGEN.lnk"}));
    EXPECT_TRUE(plan.UnderWine);
    EXPECT_EQ(plan.WineServer, Bin() + "/wineserver");
    // Taken from the assignment in the command, which wins over the default prefix under the home
    // folder.
    EXPECT_EQ(plan.WinePrefix, "/home/u/.wine-mugen");
    ASSERT_TRUE(plan.Environment);
    // env.Variables has no WINEPREFIX, so this one can only come from the Exec line. It is
    // searched for because its place in the list is not part of what is promised.
    EXPECT_NE(std::find(plan.Environment->begin(), plan.Environment->end(),
                        "WINEPREFIX=/home/u/.wine-mugen"),
              plan.Environment->end());
    plan = entry("wine2.desktop", "Exec=wine64 game.exe\n");
    EXPECT_TRUE(plan.UnderWine);
    EXPECT_EQ(plan.Argv, (Argv{Bin64() + "/wine64", "game.exe"}));
    // The command names no prefix and env.WinePrefix is unset, so the default applies again.
    EXPECT_EQ(plan.WinePrefix, root / "home/.wine");

    // A command that isn't there, and an entry that starts nothing, start
    // nothing and say why.
    const std::string missing = Refusal(write("c.desktop", "Exec=no-such-game\n"));
    // The message has to quote the command that was not found, as the entry's own file name would
    // not tell the user what is missing.
    EXPECT_NE(missing.find("\"no-such-game\""), std::string::npos) << missing;
    const std::string empty = Refusal(write("d.desktop", "Name=x\n"));
    EXPECT_NE(empty.find("desktop entry"), std::string::npos) << empty;
}

// A symbolic link is followed: the game runs in its own folder, where its
// data is, under the name it really has (which decides the route).
TEST_F(PlanTest, ASymbolicLinkToTheGameRunsTheGameInItsOwnFolder) {
    fs::create_directories(root / "games/mugen");
    fs::create_directories(root / "desktop");
    const std::string exe = root / "games/mugen/mugen.exe";
    test::WriteFile(exe, "MZ");
    const std::string bat = root / "games/mugen/start game.bat";
    test::WriteFile(bat, "@echo off\r\n");
    const std::string script = root / "games/mugen/run.sh";
    test::WriteScript(script, "#!/bin/sh\n");
    // The link's name has no ending, so going to Wine can only follow from the target's ".exe".
    fs::create_symlink(exe, root / "desktop/MUGEN");
    // A relative target counts from the folder the link is in, not from the current directory. The
    // names differ as well, so the plan shows which of them cmd is given.
    fs::create_symlink("../games/mugen/start game.bat", root / "desktop/mugen.bat");
    fs::create_symlink(script, root / "desktop/run");

    TLaunchPlan plan = Plan(root / "desktop/MUGEN");
    EXPECT_EQ(plan.Argv, (Argv{Bin() + "/wine", exe}));
    EXPECT_EQ(plan.WorkingDirectory, root / "games/mugen/");
    plan = Plan(root / "desktop/mugen.bat");
    EXPECT_EQ(plan.Argv, (Argv{Bin() + "/wine", "cmd", "/c", ".\\start game.bat"}));
    EXPECT_EQ(plan.WorkingDirectory, root / "games/mugen/");
    plan = Plan(root / "desktop/run");
    EXPECT_EQ(plan.Argv, Argv{script});
    EXPECT_EQ(plan.WorkingDirectory, root / "games/mugen/");
}

// What is a program, judged before anything is renamed; what isn't there is
// left for the launch to report.
TEST_F(PlanTest, TheCheckRefusesFoldersDocumentsAndEntriesThatStartNothing) {
    fs::create_directories(root / "folder");
    test::WriteScript(root / "run.sh", "#!/bin/sh\n");
    test::WriteFile(root / "game.EXE", "MZ");
    test::WriteFile(root / "notes.txt", "hello");
    test::WriteFile(root / "site.url", "[InternetShortcut]\nURL=https://example.invalid/\n");
    // run.sh is in none of the PATH folders, yet the entry is accepted below: the check asks
    // whether it holds a command, and finding that command is left to the launch.
    test::WriteFile(root / "game.desktop", "[Desktop Entry]\nType=Application\nExec=run.sh\n");
    test::WriteFile(root / "link.desktop", "[Desktop Entry]\nType=Link\nURL=x\n");
    // The name ends like a program but the link leads to a text file, so judging by the link's
    // name would wrongly accept it.
    fs::create_symlink(root / "notes.txt", root / "notes.exe");
    // The drive is a real folder here instead of a link, under the default prefix, since
    // env.WinePrefix is unset.
    fs::create_directories(root / "home/.wine/dosdevices/c:/mugen");
    test::WriteFile(root / "home/.wine/dosdevices/c:/mugen/mugen.exe", "MZ");
    test::WriteFile(root / "home/.wine/dosdevices/c:/mugen/readme.txt", "hi");
    // The missing files and the empty path are accepted on purpose, even "missing.txt", whose
    // ending would be refused if the file existed.
    for (const std::string& ok : {root / "run.sh", root / "game.EXE", root / "game.desktop",
                                  std::string("c:\\mugen\\MUGEN.exe"), root / "missing.exe",
                                  std::string("c:\\mugen\\missing.txt"), std::string()})
        EXPECT_EQ(GamePathRefusal(ok, env), std::nullopt) << ok;
    for (const std::string& bad :
         {root / "folder", root / "notes.txt", root / "site.url", root / "link.desktop",
          root / "notes.exe", std::string("c:\\mugen"), std::string("c:\\mugen\\readme.txt")})
        EXPECT_EQ(GamePathRefusal(bad, env), NotAProgramText(bad)) << bad;
    // The loop compares with NotAProgramText itself, so the wording is pinned separately here.
    EXPECT_NE(NotAProgramText("x").find("\"x\" is not a program: "), std::string::npos);
}
