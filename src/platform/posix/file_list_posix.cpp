/*
 * Lists a folder in two stages. The readdir pass gives regular files to the builder at once and
 * sets links aside with their targets' stat data; afterwards each link is checked against the
 * sorted inodes of those files, and the builder fills items_ last. An inode in keptLinks, which
 * must be sorted, or everyLink exempts a link from both the target check and the sibling check.
 */
#include "platform/file_list.h"

#include "platform/listing_builder.h"
#include "platform/posix/fd.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

void TFileListBox::Read(const std::vector<std::uint64_t>& keptLinks, bool everyLink) {
    items_.Clear();
    if (!folder_.IsOpen())
        OpenFolder();
    const TDir dir(static_cast<int>(folder_.Handle()), ".");
    if (!dir)
        RaiseListingError(directory_, errno);
    const int readFd = dir.Fd();
    TListingBuilder builder;
    // Links are added once every file is known: a link to a listed file of
    // this folder is that track twice, left out (see Update).
    std::vector<std::uint64_t> files;
    struct TLink {
        std::string name;
        std::uint64_t inode;
        bool kept;
        struct stat target;
    };
    std::vector<TLink> links;
    for (;;) {
        errno = 0;
        const dirent* e = readdir(dir.Get());
        if (!e) {
            if (errno != 0)
                RaiseListingError(directory_, errno);
            break;
        }
        const char* name = e->d_name;
        const std::size_t length = std::strlen(name);
        if (name[0] == '.' || !Lists(std::string_view(name, length)))
            continue;
        unsigned char type = e->d_type;
        std::uint64_t inode = e->d_ino;
        // A file system may leave d_type unknown, so the entry is examined without following it;
        // one that has vanished since readdir is skipped.
        if (type == DT_LNK || type == DT_UNKNOWN) {
            // The entry itself: its own inode is what tells a link apart.
            struct stat st {};
            if (fstatat(readFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            inode = st.st_ino;
            type = S_ISREG(st.st_mode) ? DT_REG : S_ISLNK(st.st_mode) ? DT_LNK : DT_UNKNOWN;
        }
        if (type == DT_LNK) {
            TLink link{std::string(name, length),
                       inode,
                       everyLink || std::binary_search(keptLinks.begin(), keptLinks.end(), inode),
                       {}};
            const bool points = fstatat(readFd, name, &link.target, 0) == 0;
            if (link.kept || (points && S_ISREG(link.target.st_mode))) {
                // Inode 0 marks a target that couldn't be reached, so a kept broken link never
                // counts as a sibling below.
                if (!points)
                    link.target.st_ino = 0;
                links.push_back(std::move(link));
            }
            continue;
        }
        if (type != DT_REG)
            continue;
        files.push_back(inode);
        builder.Add(std::string_view(name, length), inode, false);
    }
    if (!links.empty()) {
        std::sort(files.begin(), files.end());
        struct stat folder {};
        const bool known = fstat(readFd, &folder) == 0;
        for (const TLink& link : links) {
            // Inode numbers are unique only within a device, so st_dev must match too. With files
            // 12 and 40 listed, a link to inode 40 on this device is a sibling; inode 40 on
            // another device is not. If the folder's own fstat failed, no link counts as one.
            const bool sibling = known && link.target.st_ino != 0 &&
                                 link.target.st_dev == folder.st_dev &&
                                 std::binary_search(files.begin(), files.end(),
                                                    static_cast<std::uint64_t>(link.target.st_ino));
            if (!sibling || link.kept)
                builder.Add(link.name, link.inode, true);
        }
    }
    builder.Finish(items_);
}
