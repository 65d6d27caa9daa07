/*
 * Lists a folder in one readdir pass: names are filtered, each entry's type and inode settled, and
 * regular files and accepted links handed to a builder, which fills items_ after the last entry.
 * Failures on the folder itself go to RaiseListingError, while an entry that can't be examined is
 * just skipped.
 */
#include "platform/file_list.h"

#include "platform/fd.h"
#include "platform/listing_builder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void TFileListBox::Read(const std::vector<std::uint64_t>& keptLinks) {
    items_.Clear();
    if (!folder_.IsOpen())
        OpenFolder();
    const TDir dir(static_cast<int>(folder_.Handle()), ".");
    if (!dir)
        RaiseListingError(directory_, errno);
    const int readFd = dir.Fd();
    TListingBuilder builder;
    for (;;) {
        // readdir returns null both at the end and on failure; only errno, cleared before each
        // call, tells them apart.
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
        if (type == DT_LNK || type == DT_UNKNOWN) {
            // The entry itself: its own inode is what tells a link apart.
            struct stat st {};
            if (fstatat(readFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            inode = st.st_ino;
            type = S_ISREG(st.st_mode) ? DT_REG : S_ISLNK(st.st_mode) ? DT_LNK : DT_UNKNOWN;
        }
        if (type == DT_LNK) {
            // The search needs keptLinks in ascending order. A link found there stays listed even
            // if its target is gone; another must lead to a regular file.
            if (!std::binary_search(keptLinks.begin(), keptLinks.end(), inode)) {
                struct stat st {};
                if (fstatat(readFd, name, &st, 0) != 0 || !S_ISREG(st.st_mode))
                    continue;
            }
        } else if (type != DT_REG) {
            continue;
        }
        builder.Add(std::string_view(name, length), inode, type == DT_LNK);
    }
    builder.Finish(items_);
}
