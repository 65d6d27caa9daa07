#pragma once
// The listing of one folder's mp3 files (or the files of the kind its entry
// names), as raw byte names, in case-insensitive order, with the folder held
// open for renames in it. Names stay bytes here: a name that is not valid
// UTF-8 must come back byte for byte.
#include "platform/fs.h"
#include "platform/music_kind.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One listing: a snapshot that renaming files does not change.
class TFileItems {
  public:
    int Count() const { return static_cast<int>(offsets_.size()) - 1; }
    // The name at position k; raises EStringListError outside 0..Count-1.
    // The view lives until the next listing and is followed by a NUL byte,
    // so its data() can go to the system as it is. Here, where a step's
    // passes ask for every name several times.
    std::string_view Strings(int k) const {
        if (static_cast<unsigned>(k) >= static_cast<unsigned>(Count()))
            RaiseOutOfBounds(k);
        const auto i = static_cast<std::size_t>(k);
        return {names_.data() + offsets_[i], offsets_[i + 1] - offsets_[i] - 1};
    }
    // The file number of the entry itself at position k (a link's own, not
    // its target's; the inode on Linux), as the listing read it, or 0 where
    // the listing gives none; and whether it is a symbolic link. No bounds
    // check: k must be a valid position.
    std::uint64_t Inode(int k) const { return entries_[static_cast<std::size_t>(k)].inode; }
    bool IsLink(int k) const { return entries_[static_cast<std::size_t>(k)].link; }
    // Whether any entry is a symbolic link: most folders hold none, and no
    // entry need be looked at for one then.
    bool HasLinks() const { return links_ > 0; }

  private:
    friend class TFileListBox;
    friend class TListingBuilder;
    struct TEntryInfo {
        std::uint64_t inode;
        bool link;
    };
    void Clear();
    [[noreturn]] static void RaiseOutOfBounds(int k);
    // The names in listing order, each followed by NUL, and where each one
    // starts (one more offset than names): compact, since a folder step
    // reads them in random order.
    std::string names_;
    std::vector<std::uint32_t> offsets_{0};
    std::vector<TEntryInfo> entries_;
    int links_ = 0;
};

class TFileListBox {
  public:
    TFileListBox() = default;
    TFileListBox(const TFileListBox&) = delete;
    TFileListBox& operator=(const TFileListBox&) = delete;

    // Points the list at a folder entry and opens its folder; raises
    // EInOutError when it can't be listed: missing, not a folder, not
    // enterable, an empty entry, or a mask of no known kind. An entry that
    // opens as a folder is that folder, of mp3 files; else a last part that
    // holds "*" or "?" is a mask ("*.ogg", any case) and the folder is the
    // part before it. The current directory of the process is never touched.
    void ApplyFilePath(const std::string& entry);
    // The kind the entry names: mp3 for a plain folder.
    TMusicKind Kind() const { return kind_; }
    // Until the next ApplyFilePath, Update lists the files of every kind.
    void ListEveryKind() { everyKind_ = true; }
    // Re-reads the folder: regular files, and links to regular files,
    // directly in it, whose names end in the kind's extension (".mp3") in
    // any case; hidden names (leading ".") left out. A link to a file that is
    // listed itself is that track a second time: it is left out, so that the
    // rotation holds each track once and the link keeps its name (it leads
    // nowhere while the file bears a number, and works again once the file
    // has its name back). Raises EInOutError when it can't be read.
    void Update();
    // Re-reads the folder as Update does, except that a symbolic link the
    // last Update listed is listed by the entry itself, wherever it points
    // now: a folder step renames a link's target, a sibling, and must not
    // lose the link from its own second listing for that.
    void Refresh();
    // Re-reads the folder as Update does, but lists every link by the entry
    // itself, wherever it points or whether it points anywhere, since a link
    // may bear a name this program gave it.
    void UpdateWithEveryLink();

    const std::string& Directory() const { return directory_; }
    const TFileItems& Items() const { return items_; }

    // The open folder, for renames in it; closed after Close. Update opens
    // the folder again by its path when it is closed.
    const TFolder& Folder() const { return folder_; }
    // Lets go of the folder (so that its file system can be unmounted);
    // the items stay.
    void Close() { folder_.Close(); }

  private:
    // Opens directory_ again, keeping the kind; raises as ApplyFilePath.
    void OpenFolder();
    // Reads the folder; links whose own inode is in keptLinks (sorted), or
    // every link, are listed whatever they point at.
    void Read(const std::vector<std::uint64_t>& keptLinks, bool everyLink);
    bool Lists(std::string_view name) const {
        return everyKind_ ? KindOfName(name).has_value() : HasKindExtension(name, kind_);
    }

    std::string directory_;
    TMusicKind kind_ = TMusicKind::Mp3;
    bool everyKind_ = false;
    TFileItems items_;
    std::vector<std::uint64_t> listedLinks_; // sorted; of the last Update
    TFolder folder_;
};
