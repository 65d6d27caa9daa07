// How a game path is opened: which program runs, with which arguments, in
// which folder, and what the user is told when nothing can start.
#include "launch/launch.h"
#include "test_support.h"

#include <QFile>
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Argv = std::vector<std::string>;

namespace {
void MakeExecutable(const std::string& path, const std::string& bytes) {
    test::WriteFile(path, bytes);
    chmod(path.c_str(), 0755);
}

class PlanTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(Bin());
        fs::create_directories(Bin64());
        fs::create_directories(Bare());
        for (const char* tool : {"wine", "xdg-open"})
            MakeExecutable(Bin() + "/" + tool, "#!/bin/sh\n");
        MakeExecutable(Bin64() + "/wine64", "#!/bin/sh\n");
        MakeExecutable(Bare() + "/xdg-open", "#!/bin/sh\n");
        env.Path = Bin() + ":" + Bin64();
        env.Home = root / "home";
        env.CurrentDirectory = root.Path();
    }
    std::string Bin() const { return root / "bin"; }
    std::string Bin64() const { return root / "bin64"; }
    std::string Bare() const { return root / "bare"; }
    LaunchPlan Plan(const std::string& path) const {
        return PlanLaunch(QFile::decodeName(QByteArray::fromStdString(path)), env);
    }
    test::TempDir root;
    LaunchEnvironment env;
};
} // namespace

TEST_F(PlanTest, NativeProgramsRunThemselvesInTheirFolder) {
    fs::create_directories(root / "game dir");
    const std::string script = root / "game dir/run.sh";
    MakeExecutable(script, "#!/bin/sh\nexit 0\n");
    const std::string elf = root / "game dir/native";
    fs::copy_file("/bin/true", elf);

    for (const std::string& path : {script, elf}) {
        const LaunchPlan plan = Plan(path);
        EXPECT_TRUE(plan.Error.isEmpty()) << plan.Error.toStdString();
        EXPECT_EQ(plan.Argv, Argv{path});
        EXPECT_EQ(plan.WorkingDirectory, root / "game dir/");
        EXPECT_TRUE(plan.Waitable);
    }

    // A relative path is taken from our own directory and made whole, since
    // the child starts in another folder.
    const LaunchPlan relative = Plan("game dir/run.sh");
    EXPECT_EQ(relative.Argv, Argv{script});
    EXPECT_EQ(relative.WorkingDirectory, root / "game dir/");
    MakeExecutable(root / "bare.sh", "#!/bin/sh\n");
    const LaunchPlan bareName = Plan("bare.sh");
    EXPECT_EQ(bareName.Argv, Argv{root / "bare.sh"});
    EXPECT_EQ(bareName.WorkingDirectory, root.Path() + "/");
}

TEST_F(PlanTest, WindowsProgramsAndBatchFilesGoToWine) {
    const std::string wine = Bin() + "/wine";
    const struct {
        const char* name;
        bool batch;
    } cases[] = {{"mugen.exe", false}, {"MUGEN.EXE", false}, {"Mugen.Exe", false},
                 {"start.bat", true},  {"START.BAT", true},  {"go.cmd", true},
                 {"go.CmD", true}};
    for (const auto& c : cases) {
        const std::string path = root / c.name;
        test::WriteFile(path, "MZ\x90");
        const LaunchPlan plan = Plan(path);
        EXPECT_TRUE(plan.Error.isEmpty()) << c.name;
        EXPECT_EQ(plan.Argv, (c.batch ? Argv{wine, "cmd", "/c", path} : Argv{wine, path}))
            << c.name;
        EXPECT_EQ(plan.WorkingDirectory, root.Path() + "/");
        EXPECT_TRUE(plan.Waitable);
    }

    // Only wine64 installed, as Debian's wine64 package alone gives.
    env.Path = Bin64();
    EXPECT_EQ(Plan(root / "mugen.exe").Argv, (Argv{Bin64() + "/wine64", root / "mugen.exe"}));

    // No Wine at all: nothing starts, and the user is told why.
    env.Path = Bare();
    const LaunchPlan none = Plan(root / "mugen.exe");
    EXPECT_TRUE(none.Argv.empty());
    EXPECT_TRUE(none.Error.contains(QString::fromStdString(root / "mugen.exe")));
    EXPECT_TRUE(none.Error.contains(QStringLiteral("Wine"))) << none.Error.toStdString();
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
    const std::string folder = prefix + "/dosdevices/c:/Games/MUGEN/";

    LaunchPlan plan = Plan("c:\\games\\mugen\\mugen.exe");
    EXPECT_TRUE(plan.Error.isEmpty()) << plan.Error.toStdString();
    // Wine is handed the path as written and resolves it itself.
    EXPECT_EQ(plan.Argv, (Argv{wine, "c:\\games\\mugen\\mugen.exe"}));
    EXPECT_EQ(plan.WorkingDirectory, folder);

    plan = Plan("C:/Games/Mugen/START.BAT");
    EXPECT_EQ(plan.Argv, (Argv{wine, "cmd", "/c", "C:/Games/Mugen/START.BAT"}));
    EXPECT_EQ(plan.WorkingDirectory, folder);

    // A drive letter and ":" directly followed by the name.
    plan = Plan("c:top.exe");
    EXPECT_EQ(plan.Argv, (Argv{wine, "c:top.exe"}));
    EXPECT_EQ(plan.WorkingDirectory, prefix + "/dosdevices/c:/");

    // Without WINEPREFIX, the default prefix in the home folder.
    env.WinePrefix.clear();
    fs::create_directories(env.Home);
    fs::create_directory_symlink(prefix, env.Home + "/.wine");
    EXPECT_EQ(Plan("c:\\games\\mugen\\mugen.exe").WorkingDirectory,
              env.Home + "/.wine/dosdevices/c:/Games/MUGEN/");

    for (const char* missing :
         {"c:\\games\\mugen\\nothere.exe", "d:\\mugen\\mugen.exe", "c:\\mugen\\mugen.exe"}) {
        plan = Plan(missing);
        EXPECT_TRUE(plan.Argv.empty()) << missing;
        EXPECT_TRUE(plan.Error.contains(QLatin1String(missing))) << plan.Error.toStdString();
        EXPECT_TRUE(plan.Error.contains(QStringLiteral("No such file")))
            << plan.Error.toStdString();
    }
    plan = Plan("c:\\games\\mugen");
    EXPECT_TRUE(plan.Error.contains(QStringLiteral("Is a directory"))) << plan.Error.toStdString();

    // The designed default path on a machine without Wine names Wine.
    env.Path = Bare();
    plan = Plan("c:\\mugen\\mugen.exe");
    EXPECT_TRUE(plan.Argv.empty());
    EXPECT_TRUE(plan.Error.contains(QStringLiteral("Wine"))) << plan.Error.toStdString();
}

TEST_F(PlanTest, AnyOtherFileGoesToTheDesktopWithNothingToWaitFor) {
    test::WriteFile(root / "readme.txt", "hello");
    MakeExecutable(root / "flagged.txt", "no interpreter line");
    for (const char* name : {"readme.txt", "flagged.txt"}) {
        const LaunchPlan plan = Plan(root / name);
        EXPECT_EQ(plan.Argv, (Argv{Bin() + "/xdg-open", root / name}));
        EXPECT_FALSE(plan.Waitable);
    }
    env.Path = Bin64();
    const LaunchPlan none = Plan(root / "readme.txt");
    EXPECT_TRUE(none.Argv.empty());
    EXPECT_TRUE(none.Error.contains(QStringLiteral("xdg-open"))) << none.Error.toStdString();
}

TEST_F(PlanTest, NothingStartsForPathsThatCannotBeOpened) {
    fs::create_directories(root / "folder");
    test::WriteFile(root / "noexec.sh", "#!/bin/sh\nexit 0\n");
    chmod((root / "noexec.sh").c_str(), 0644);
    test::WriteFile(root / "noexec.elf", "\x7f"
                                         "ELF....");
    chmod((root / "noexec.elf").c_str(), 0644);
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
        const LaunchPlan plan = Plan(c.path);
        EXPECT_TRUE(plan.Argv.empty()) << c.path;
        const QString shown = QFile::decodeName(QByteArray::fromStdString(c.path));
        EXPECT_EQ(plan.Error,
                  QStringLiteral("Can't open \"%1\": %2").arg(shown, QString::fromUtf8(c.reason)));
    }
}
