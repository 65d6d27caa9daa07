// A helper program for the crash tests: a process that the tests can kill
// while it renames or saves, and another process that changes the folder
// meanwhile.
//
//   folder_driver tick FOLDER SEED [rename2|link|check]
//       Folder steps back to back, as the shuffle timer makes them, until
//       killed. Writes "t" to standard output as each step begins, and as it
//       ends "." (done), "b" (another process was stepping the folder) or
//       "e" (an error ended it; the next one goes on, as a tick does), then
//       pauses for a millisecond. The last argument makes the renames start
//       from that no-replace method, as on a file system without the better
//       ones. The steps keep the record of former names in
//       $XDG_STATE_HOME/vintorel; with VINTOREL_DIE_AFTER_RECORD=N set, the
//       driver kills itself (SIGKILL) right after the N-th step has written
//       its record, before that step's first rename.
//   folder_driver step FOLDER SEED [rename2|link|check]
//       One such step, then exits 0 (1 when it raised).
//   folder_driver restore FOLDER [rename2|link|check]
//       Restores the folder's former names; exits 0 when the restore is
//       whole, else 1.
//   folder_driver save FOLDER auto|named LINE...
//       Saves the lines as "Setting.dat" in FOLDER, the start directory;
//       prints the error's message and exits 1 when the save fails.
//   folder_driver mutate FOLDER TRASH SEED
//       Prints "ready", then adds, removes and renames files in FOLDER until
//       SIGTERM, then prints how many files it added. Added files hold
//       "added-SEED-K" for K from 0; a removed file is moved into TRASH (same
//       file system), so that what it removed can be told from what was lost.
#include "commands/stage_music.h"
#include "platform/errors.h"
#include "platform/file_list.h"
#include "platform/fs.h"
#include "platform/posix/test_seams.h"
#include "settings/start_directory.h"
#include "settings/string_list.h"
#include "settings/test_seams.h"
#include "shuffle/folder_shuffle.h"
#include "shuffle/former_names.h"
#include "shuffle/random.h"
#include "shuffle/restore_names.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
volatile std::sig_atomic_t stopRequested = 0;

void OnTerm(int) {
    stopRequested = 1;
}

// The record, and a death at the worst moment: its names are on disk, and
// nothing is renamed yet.
class TDieAfterRecord final : public TNameRecord {
  public:
    TDieAfterRecord(TNameRecord& record, long steps) : record_(record), steps_(steps) {}
    void BeforeFirstPass(const TFolder& folder, const TFileItems& items, int count) override {
        record_.BeforeFirstPass(folder, items, count);
        if (--steps_ == 0)
            kill(getpid(), SIGKILL);
    }
    void BeforeSecondPass(const TFolder& folder, const TFileItems& items, int count) override {
        record_.BeforeSecondPass(folder, items, count);
    }
    void BeforeLinking(const TFolder& folder, const std::vector<TLinkMove>& moves) override {
        record_.BeforeLinking(folder, moves);
    }
    void AfterLinking(const TFolder& folder, const std::vector<TLinkMove>& shown) override {
        record_.AfterLinking(folder, shown);
    }
    void LinkUnderWay(const TFolder& folder, std::string_view from, std::string_view to) override {
        record_.LinkUnderWay(folder, from, to);
    }
    std::vector<TLinkMove> UnfinishedLinks(const TFolder& folder) override {
        return record_.UnfinishedLinks(folder);
    }
    void LinksDone(const TFolder& folder) override { record_.LinksDone(folder); }

  private:
    TNameRecord& record_;
    long steps_;
};

bool StartFrom(const std::string& folder, const std::string& method) {
    IgnoreLeaseBreakSignal();
    if (method.empty())
        return true;
    // An entry with a mask ("X/*.ogg") is its folder's.
    const std::size_t slash = folder.rfind('/');
    const std::string dir = slash != std::string::npos && folder.compare(slash, 3, "/*.") == 0
                                ? folder.substr(0, slash)
                                : folder;
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0) {
        std::perror("stat");
        return false;
    }
    UseNoReplaceMethodForTests(st.st_dev, method == "link"    ? TNoReplaceMethod::LinkUnlink
                                          : method == "check" ? TNoReplaceMethod::CheckThenRename
                                                              : TNoReplaceMethod::Rename2);
    return true;
}

int Step(const std::string& folder, std::uint32_t seed, const std::string& method) {
    SeedRandom(seed);
    if (!StartFrom(folder, method))
        return 2;
    TFileListBox listing;
    TFormerNames names;
    try {
        ShuffleFolder(listing, folder, names);
    } catch (const std::exception& e) {
        std::printf("%s\n", e.what());
        return 1;
    }
    return 0;
}

int Restore(const std::string& folder, const std::string& method) {
    if (!StartFrom(folder, method))
        return 2;
    TFormerNames names;
    const TRestoreReport report = RestoreFormerNames(folder, names);
    std::printf("%s", DescribeRestore(report).c_str());
    return report.Ok() ? 0 : 1;
}

int Tick(const std::string& folder, std::uint32_t seed, const std::string& method) {
    SeedRandom(seed);
    if (!StartFrom(folder, method))
        return 2;
    TFileListBox listing;
    TFormerNames names;
    const char* die = std::getenv("VINTOREL_DIE_AFTER_RECORD");
    TDieAfterRecord record(names, die ? std::atol(die) : -1);
    for (;;) {
        (void)!write(STDOUT_FILENO, "t", 1);
        const char* end = ".";
        try {
            if (ShuffleFolder(listing, folder, record) == TFolderStep::Busy)
                end = "b";
        } catch (const std::exception&) {
            // Files vanished between the listings, or the folder went away
            // for a moment: the step ends, the next one comes.
            end = "e";
        }
        (void)!write(STDOUT_FILENO, end, 1);
        // A breath between steps, as ticks have: another process waiting
        // for the folder gets its turn.
        usleep(1000);
    }
}

int Save(const std::string& folder, const std::string& how, char** lines, int count) {
    try {
        SetStartDirectoryForTests(folder);
        TStringList list;
        for (int i = 0; i < count; ++i)
            list.Add(lines[i]);
        SaveToFileForTests(list, SettingsFile(), how == "named" ? TNewFile::Named : TNewFile::Auto);
    } catch (const Exception& e) {
        std::printf("%s\n", e.what());
        return 1;
    }
    return 0;
}

std::vector<std::string> Names(int dirfd) {
    std::vector<std::string> names;
    const int fd = openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!dir)
        return names;
    while (const dirent* e = readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    closedir(dir);
    return names;
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

int Mutate(const std::string& folder, const std::string& trash, std::uint32_t seed) {
    struct sigaction action {};
    action.sa_handler = OnTerm;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);

    const int dirfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int trashfd = open(trash.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0 || trashfd < 0) {
        std::perror("open");
        return 2;
    }
    // From here on SIGTERM ends the loop cleanly.
    std::printf("ready\n");
    std::fflush(stdout);
    std::mt19937 rng(seed);
    auto below = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
    // Names that collide with what the shuffle uses, and some that don't.
    auto randomName = [&](unsigned k) {
        switch (below(5)) {
        case 0:
            return std::to_string(below(64)) + ".mp3";
        case 1:
            return std::to_string(below(64)) + "_.mp3";
        case 2:
            return "Other" + std::to_string(k) + ".MP3";
        case 3:
            return "note" + std::to_string(k) + ".txt";
        default:
            return "new-" + std::to_string(seed) + "-" + std::to_string(k) + ".mp3";
        }
    };
    unsigned added = 0;
    unsigned serial = 0;
    const std::string staging = "staging-" + std::to_string(seed);
    while (!stopRequested) {
        const unsigned op = below(10);
        // Adds outweigh removals a little, since some adds meet a taken
        // name: the folder keeps its thousands of files over long runs.
        if (op < 5) {
            // Add: the whole file first, then it appears under its name.
            const std::string content =
                "added-" + std::to_string(seed) + "-" + std::to_string(added);
            const int fd =
                openat(trashfd, staging.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || !WriteAll(fd, content)) {
                std::perror("staging");
                return 2;
            }
            close(fd);
            const std::string name = randomName(serial++);
            if (renameat2(trashfd, staging.c_str(), dirfd, name.c_str(), RENAME_NOREPLACE) == 0)
                ++added;
            else
                unlinkat(trashfd, staging.c_str(), 0);
        } else {
            const auto names = Names(dirfd);
            if (names.empty())
                continue;
            const std::string& name = names[below(static_cast<unsigned>(names.size()))];
            if (op < 7) {
                // Remove: whatever has that name now goes to the trash.
                const std::string kept =
                    "removed-" + std::to_string(seed) + "-" + std::to_string(serial++);
                renameat2(dirfd, name.c_str(), trashfd, kept.c_str(), RENAME_NOREPLACE);
            } else if (op < 9) {
                const std::string to = randomName(serial++);
                renameat2(dirfd, name.c_str(), dirfd, to.c_str(), RENAME_NOREPLACE);
            } else {
                // A reader passing by, as a media player scanning the folder.
                char buffer[64];
                const int fd = openat(dirfd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
                if (fd >= 0) {
                    (void)!read(fd, buffer, sizeof buffer);
                    close(fd);
                }
            }
        }
        usleep(below(300));
    }
    std::printf("%u\n", added);
    return 0;
}
} // namespace

// Points a stage's music at the shuffle ("point"), or back ("own").
int StageMusicWrite(const std::string& how, const std::string& stage, const std::string& target) {
    const TStageWrite write =
        how == "point" ? PointStageAtShuffle(stage, target) : RestoreStageMusic(stage);
    if (!write.Written)
        std::printf("%s\n", write.Message.c_str());
    return write.Written ? 0 : 1;
}

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "stage-music" && argc == 5)
        return StageMusicWrite(argv[2], argv[3], argv[4]);
    if (mode == "tick" && (argc == 4 || argc == 5))
        return Tick(argv[2], static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)),
                    argc == 5 ? argv[4] : "");
    if (mode == "step" && (argc == 4 || argc == 5))
        return Step(argv[2], static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)),
                    argc == 5 ? argv[4] : "");
    if (mode == "restore" && (argc == 3 || argc == 4))
        return Restore(argv[2], argc == 4 ? argv[3] : "");
    if (mode == "save" && argc >= 4)
        return Save(argv[2], argv[3], argv + 4, argc - 4);
    if (mode == "mutate" && argc == 5)
        return Mutate(argv[2], argv[3],
                      static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 10)));
    std::fprintf(stderr,
                 "usage: %s tick|step FOLDER SEED [rename2|link|check] | restore FOLDER [METHOD] | "
                 "mutate FOLDER TRASH SEED | "
                 "save FOLDER auto|named LINE... | stage-music point|own STAGE TARGET\n",
                 argv[0]);
    return 2;
}
