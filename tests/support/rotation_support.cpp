/*
 * Checks what folder steps leave behind and repeats them until the folder is whole again.
 * Recover() takes a snapshot before each step, compares its FileContents() with the expected
 * bytes, and stops once IsRotation() holds and the bytes by name match too. UseMethod sets the
 * rename method for a whole device, not for one folder.
 */
#include "rotation_support.h"

#include "shuffle/folder_shuffle.h"
#include "shuffle/former_names.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

namespace test {

std::string FastBase() {
    struct stat st {};
    return stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
}

bool IsMp3(const std::string& name) {
    if (name.size() < 4)
        return false;
    std::string ext = name.substr(name.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".mp3";
}

// With exactly count mp3 names and every numbered one among them, there is no room for a stray.
// Other files are ignored.
bool IsRotation(const Files& files, std::size_t count) {
    std::size_t mp3 = 0;
    for (const auto& [name, bytes] : files)
        if (IsMp3(name))
            ++mp3;
    if (mp3 != count)
        return false;
    for (std::size_t j = 0; j < count; ++j)
        if (!files.count(NumberedName(static_cast<int>(j))))
            return false;
    return true;
}

std::string Strays(const Files& files, std::size_t count) {
    std::set<std::string> numbered;
    for (std::size_t j = 0; j < count; ++j)
        numbered.insert(NumberedName(static_cast<int>(j)));
    std::string out;
    int shown = 0;
    for (const auto& [name, bytes] : files) {
        // The limit is tested last, so only strays use up the 12.
        if (IsMp3(name) && !numbered.count(name) && shown++ < 12)
            out += " \"" + name + "\" (was " + bytes.substr(0, bytes.find('|')) + ")";
    }
    return out;
}

std::multiset<std::string> FileContents(const std::string& folder, const Files& files) {
    std::set<std::pair<dev_t, ino_t>> seen;
    // A FUSE mount without stable inode numbers shows each name of a file
    // under a number of its own; its link count still tells. The tests'
    // files each hold bytes of their own.
    std::set<std::string> linked;
    std::multiset<std::string> contents;
    for (const auto& [name, bytes] : files) {
        struct stat st {};
        // A name gone since the snapshot still counts by its bytes. Otherwise a file counts at its
        // first inode number, and with two or more links only if its bytes are new: one file seen
        // as inodes 7 and 9 counts once, while two single-link files with equal bytes both count.
        if (lstat((folder + "/" + name).c_str(), &st) != 0)
            contents.insert(bytes);
        else if (seen.insert({st.st_dev, st.st_ino}).second &&
                 (st.st_nlink < 2 || linked.insert(bytes).second))
            contents.insert(bytes);
    }
    return contents;
}

int Recover(const std::string& folder, std::size_t count,
            const std::multiset<std::string>& contents, std::string& stuck,
            const std::multiset<std::string>* perName) {
    TFileListBox box;
    // The steps' own record: what a step cut short while linking wrote
    // there is what lets the next one finish its rename.
    TFormerNames names;
    // One pass more than there are steps: the pass at kMaxTicks checks the last step's result and,
    // if that falls short, only fills stuck. A folder already in order returns 0.
    for (int ticks = 0; ticks <= kMaxTicks; ++ticks) {
        const Files files = Snapshot(folder);
        EXPECT_EQ(FileContents(folder, files), contents) << "a file changed or went missing";
        if (IsRotation(files, count) && Contents(files) == (perName ? *perName : contents))
            return ticks;
        if (ticks == kMaxTicks)
            stuck = Strays(files, count);
        else
            ShuffleFolder(box, folder, names);
    }
    return -1;
}

UseMethod::UseMethod(const std::string& folder, TNoReplaceMethod method) {
    struct stat st {};
    stat(folder.c_str(), &st);
    dev_ = st.st_dev;
    UseNoReplaceMethodForTests(dev_, method);
}

// Sets Rename2 whatever was in force before, so an inner UseMethod on the same device also ends
// the outer one's choice.
UseMethod::~UseMethod() {
    UseNoReplaceMethodForTests(dev_, TNoReplaceMethod::Rename2);
}

} // namespace test
