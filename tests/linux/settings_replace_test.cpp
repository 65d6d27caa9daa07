// A save writes "Setting.dat" anew beside the old one and renames it over
// it. On a full disk, when the rename is refused, when the saving process is
// killed at any system call of the save, through symbolic links and while
// someone reads the file, it is the old file byte for byte or the whole new
// one, and the next start reads it without a word.
#include "driver_support.h"
#include "platform/errors.h"
#include "platform/file_location.h"
#include "settings/string_list.h"
#include "settings/test_seams.h"
#include "string_list_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using test::TempDir;
using NewFile = TNewFile;

using test::ListOf;
using test::MessageOf;

namespace {

// A folder held as the start directory is: "Setting.dat" in it.
class StartFolder {
  public:
    explicit StartFolder(const std::string& path) : folder_(HoldFolder(path)) {}
    TFileLocation Settings() const { return FileIn(folder_, "Setting.dat"); }

  private:
    THeldFolderResult folder_;
};

// A small tmpfs of its own, mounted with the real mount(8) for the test's
// length; needs root, as CI has.
class SmallTmpfs {
  public:
    explicit SmallTmpfs(const std::string& size) {
        char name[] = "/tmp/vintorel-tmpfs-XXXXXX";
        if (!mkdtemp(name))
            return;
        path_ = name;
        const std::string command = "mount -t tmpfs -o size=" + size + ",mode=0755 vintorel-test " +
                                    test::Quoted(path_) + " 2>/dev/null";
        mounted_ = std::system(command.c_str()) == 0;
    }
    ~SmallTmpfs() {
        if (mounted_) {
            const std::string command = "umount " + test::Quoted(path_) +
                                        " 2>/dev/null || umount -l " + test::Quoted(path_);
            (void)!std::system(command.c_str());
        }
        if (!path_.empty())
            rmdir(path_.c_str());
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
    bool mounted_ = false;
};

// Writes until the file system is full.
void FillUp(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    close(fd);
}

std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent* e = readdir(dir))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            names.insert(e->d_name);
    closedir(dir);
    return names;
}

using TLines = std::vector<std::string>;
const TLines OldLines = {"/games/mugen/mugen.exe", "90", "/music/mugen"};
const std::string OldBytes = TStringList::EncodeLines(OldLines);

// Longer than the old file, so that a cut or an old tail would show.
TLines NewLines(int folders) {
    TLines lines = {"/games/mugen2/mugen.exe", "120"};
    for (int k = 0; k < folders; ++k) {
        char folder[64];
        std::snprintf(folder, sizeof folder, "/music/mugen/stage-%04d", k);
        lines.push_back(folder);
    }
    return lines;
}

} // namespace

TEST(SettingsReplace, AFullDiskLeavesTheOldFileAsItWas) {
    SmallTmpfs disk("64k");
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    test::WriteFile(disk / "Setting.dat", OldBytes);
    // 8 KiB of room that a later case frees; the rest filled.
    test::WriteFile(disk / "room", std::string(8192, 'r'));
    FillUp(disk / "filler");
    const StartFolder start(disk.Path());
    const TStringList list = ListOf(NewLines(2000)); // about 50 KB
    const std::string full =
        "Cannot write file \"" + (disk / "Setting.dat") + "\". No space left on device";

    for (const char* room : {"none", "8 KiB"}) {
        if (std::string(room) != "none")
            unlink((disk / "room").c_str());
        for (const NewFile how : {NewFile::Auto, NewFile::Named}) {
            SCOPED_TRACE(testing::Message()
                         << "room: " << room << ", named: " << (how == NewFile::Named));
            EXPECT_EQ(
                MessageOf<EWriteError>([&] { SaveToFileForTests(list, start.Settings(), how); }),
                full);
            EXPECT_EQ(test::ReadFile(disk / "Setting.dat"), OldBytes);
            std::set<std::string> expected = {"Setting.dat", "filler"};
            if (std::string(room) == "none")
                expected.insert("room");
            EXPECT_EQ(Names(disk.Path()), expected) << "a temporary file was left";
        }
    }

    // With room again the same save goes through, and only the file is left.
    unlink((disk / "filler").c_str());
    list.SaveToFile(start.Settings());
    EXPECT_EQ(test::ReadFile(disk / "Setting.dat"), TStringList::EncodeLines(NewLines(2000)));
    EXPECT_EQ(Names(disk.Path()), std::set<std::string>{"Setting.dat"});
}

// A rename onto a mount point is refused (EBUSY): the box says the file
// could not be replaced, and the new content is not left lying about.
TEST(SettingsReplace, ARefusedRenameLeavesTheOldFileAndNoTemporaryFile) {
    TempDir dir;
    dir.Write("Setting.dat", OldBytes);
    dir.Write("elsewhere", OldBytes);
    const std::string command = "mount --bind " + test::Quoted(dir / "elsewhere") + " " +
                                test::Quoted(dir / "Setting.dat") + " 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        GTEST_SKIP() << "cannot bind-mount here (needs root)";
    const StartFolder start(dir.Path());
    const TStringList list = ListOf(NewLines(3));
    for (const NewFile how : {NewFile::Auto, NewFile::Named}) {
        EXPECT_EQ(
            MessageOf<EFCreateError>([&] { SaveToFileForTests(list, start.Settings(), how); }),
            "Cannot replace file \"" + (dir / "Setting.dat") + "\". Device or resource busy");
        EXPECT_EQ(test::ReadFile(dir / "Setting.dat"), OldBytes);
        EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"Setting.dat", "elsewhere"}));
    }
    (void)!std::system(("umount " + test::Quoted(dir / "Setting.dat")).c_str());
}

// The saving process is killed at each system call of the save in turn,
// before and after it, and inside every write: whatever point it dies at,
// the file is the old one or the whole new one, the next start reads it,
// and a link stays a link.
TEST(SettingsReplace, AKilledSaveLeavesTheOldOrTheWholeNewFile) {
    const TLines newLines = NewLines(200);
    const std::string newBytes = TStringList::EncodeLines(newLines);
    std::vector<std::string> args;
    for (const auto& line : newLines)
        args.push_back(line);

    const struct {
        const char* how;
        bool linked; // Setting.dat -> conf/real.dat
    } variants[] = {{"auto", false}, {"named", false}, {"auto", true}};
    for (const auto& variant : variants) {
        SCOPED_TRACE(testing::Message() << variant.how << (variant.linked ? ", linked" : ""));
        int keptOld = 0, wroteNew = 0, leftOver = 0;
        bool finished = false;
        int at = 1;
        for (; at <= 200 && !finished; ++at) {
            TempDir dir;
            std::string folder = dir.Path();
            if (variant.linked) {
                ASSERT_EQ(mkdir((dir / "conf").c_str(), 0755), 0);
                ASSERT_EQ(symlink("conf/real.dat", (dir / "Setting.dat").c_str()), 0);
                folder = dir / "conf";
            }
            const std::string file = variant.linked ? dir / "conf/real.dat" : dir / "Setting.dat";
            test::WriteFile(file, OldBytes);

            std::vector<std::string> command = {"save", dir.Path(), variant.how};
            command.insert(command.end(), args.begin(), args.end());
            test::DriverProcess saver(command, test::KilledAt(at));
            const int status = saver.Wait(std::chrono::seconds(30));
            ASSERT_NE(status, -1) << "the save never ended";
            if (WIFEXITED(status)) {
                ASSERT_EQ(WEXITSTATUS(status), 0) << saver.Output();
                finished = true;
            } else {
                ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
            }

            const std::string now = test::ReadFile(file);
            ASSERT_TRUE(now == OldBytes || now == newBytes)
                << "killed at point " << at << ": " << now.size() << " bytes";
            ++(now == OldBytes ? keptOld : wroteNew);
            const StartFolder start(dir.Path());
            TStringList back;
            back.LoadFromFile(start.Settings());
            EXPECT_EQ(back.Lines(), now == OldBytes ? OldLines : newLines);
            if (variant.linked) {
                char target[64] = {};
                EXPECT_EQ(readlink((dir / "Setting.dat").c_str(), target, sizeof target - 1), 13);
                EXPECT_STREQ(target, "conf/real.dat");
            }
            // Only a kill between naming the new file and the rename can
            // leave it; with a named file from the start, any after its
            // creation. The next save does not mind it.
            leftOver += static_cast<int>(Names(folder).size()) - 1;
        }
        EXPECT_TRUE(finished) << "still killed at point " << at;
        EXPECT_GT(keptOld, 0);
        EXPECT_GT(wroteNew, 1);
        std::printf("%s%s: %d kill points: old file %d times, new file %d, a hidden "
                    "temporary file left %d times\n",
                    variant.how, variant.linked ? " (linked)" : "", at - 2, keptOld, wroteNew - 1,
                    leftOver);
    }
}

// A link keeps being the link: the file it leads to is replaced, in its own
// folder, with its permissions; a dangling link gets its file.
TEST(SettingsReplace, ALinkStaysALinkAndItsFileKeepsItsPermissions) {
    const struct {
        const char* label;
        std::vector<std::pair<std::string, std::string>> links; // name -> target
        std::string file; // what holds the bytes, relative to the folder
        bool exists;
    } cases[] = {
        {"relative", {{"Setting.dat", "conf/real.dat"}}, "conf/real.dat", true},
        {"chain",
         {{"Setting.dat", "second"}, {"second", "./conf/real.dat"}},
         "conf/real.dat",
         true},
        {"absolute", {{"Setting.dat", "@/conf/real.dat"}}, "conf/real.dat", true},
        {"dangling", {{"Setting.dat", "conf/new.dat"}}, "conf/new.dat", false},
    };
    const TLines lines = NewLines(5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        ASSERT_EQ(mkdir((dir / "conf").c_str(), 0755), 0);
        for (const auto& [name, target] : c.links) {
            const std::string to = target[0] == '@' ? dir.Path() + target.substr(1) : target;
            ASSERT_EQ(symlink(to.c_str(), (dir / name).c_str()), 0);
        }
        if (c.exists) {
            test::WriteFile(dir / c.file, OldBytes);
            ASSERT_EQ(chmod((dir / c.file).c_str(), 0640), 0);
        }
        const auto before = Names(dir.Path());
        const StartFolder start(dir.Path());
        ListOf(lines).SaveToFile(start.Settings());

        EXPECT_EQ(test::ReadFile(dir / c.file), TStringList::EncodeLines(lines));
        struct stat st {};
        ASSERT_EQ(lstat((dir / "Setting.dat").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        ASSERT_EQ(stat((dir / c.file).c_str(), &st), 0);
        if (c.exists) {
            EXPECT_EQ(st.st_mode & 07777, 0640u);
        }
        EXPECT_EQ(Names(dir.Path()), before);
        EXPECT_EQ(Names(dir / "conf").size(), 1u);
    }
}

// Someone reading the file while it is saved (with the shared lock a
// reader takes) reads the whole old file; the next reader the new one.
TEST(SettingsReplace, AReaderKeepsReadingTheOldFileWhileASaveReplacesIt) {
    TempDir dir;
    dir.Write("Setting.dat", OldBytes);
    const int reader = open((dir / "Setting.dat").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(flock(reader, LOCK_SH | LOCK_NB), 0);
    char first[4];
    ASSERT_EQ(read(reader, first, sizeof first), 4);

    const StartFolder start(dir.Path());
    const TLines lines = NewLines(50);
    ListOf(lines).SaveToFile(start.Settings());

    std::string rest(OldBytes.size(), '\0');
    EXPECT_EQ(read(reader, rest.data(), rest.size()), static_cast<ssize_t>(OldBytes.size() - 4));
    EXPECT_EQ(std::string(first, 4) + rest.substr(0, OldBytes.size() - 4), OldBytes);
    close(reader);
    EXPECT_EQ(test::ReadFile(dir / "Setting.dat"), TStringList::EncodeLines(lines));
}

// Without /proc an unnamed new file can't be given a name: the save writes
// it again under a name from the start, and leaves nothing else behind.
TEST(SettingsReplace, WithoutProcTheNewFileIsNamedFromTheStart) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reads its options and threads from /proc";
#endif
    if (std::system("unshare --mount --propagation private true 2>/dev/null") != 0)
        GTEST_SKIP() << "cannot make a mount namespace here (needs root)";
    TempDir dir;
    dir.Write("Setting.dat", OldBytes);
    const TLines lines = NewLines(3);
    std::string command = "unshare --mount --propagation private sh -c 'umount -l /proc && "
                          "exec " +
                          std::string(VINTOREL_FOLDER_DRIVER) + " save \"$0\" auto \"$@\"' " +
                          test::Quoted(dir.Path());
    for (const auto& line : lines)
        command += " " + test::Quoted(line);
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(test::ReadFile(dir / "Setting.dat"), TStringList::EncodeLines(lines));
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"Setting.dat"});
}
