#pragma once
// What a folder step tells the record of former names (shuffle/former_names.h)
// before it renames anything: the record must hold the name of every file it
// is about to rename for the first time, safely on disk, before that rename.
#include "platform/file_list.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One rename a pass may make by a link and an unlink: the file listed under
// inode (0 where the listing gives none) from one name to another. ByName:
// in a folder whose inode numbers don't survive a rename, where two names
// of one file may show two numbers.
struct TLinkMove {
    std::uint64_t Inode = 0;
    std::string From;
    std::string To;
    bool ByName = false;
    friend bool operator==(const TLinkMove&, const TLinkMove&) = default;
};

class TNameRecord {
  public:
    virtual ~TNameRecord() = default;

    // Called with the folder locked, right before pass 1, with the first
    // listing, for the entries at positions 0..count-1 of items in the open
    // folder (its Path as listed), which are about to be renamed. Returns once
    // the current names of those the record did not know yet are written and
    // flushed; raises one of the program's errors when they can't be, and
    // nothing may be renamed then.
    virtual void BeforeFirstPass(const TFolder& folder, const TFileItems& items, int count) = 0;

    // The same right before pass 2, with the second listing. Files that came
    // in between the two listings are the only ones it may have to record.
    virtual void BeforeSecondPass(const TFolder& folder, const TFileItems& items, int count) = 0;

    // Called with the folder locked, before the first rename of a pass that
    // the folder's file system makes of a link and an unlink: every rename
    // the pass may make. Returns once they are on disk (raising one of the
    // program's errors when they can't be; nothing is linked then), in place
    // of those of any earlier pass. Where the folder's inode numbers don't
    // survive a rename, they are what the record follows its files by.
    virtual void BeforeLinking(const TFolder& folder, const std::vector<TLinkMove>& moves) = 0;
    // After such a pass, the name each file of the pass bears now (From its
    // name before the pass, To its name now): where the folder's inode
    // numbers don't survive a rename, what the record follows its files by
    // (a pass's moves alone leave "0.mp3" both a number given and a name
    // fallen back to). Raises as BeforeLinking does.
    virtual void AfterLinking(const TFolder& folder, const std::vector<TLinkMove>& shown) = 0;
    // Right before each link of such a rename, once its new name was found
    // free: from and to, the rename under way; nothing (empty names) after
    // a link that failed. A kill between the link and its unlink leaves the
    // file under both names, and only this tells that the new one is ours.
    virtual void LinkUnderWay(const TFolder& folder, std::string_view from,
                              std::string_view to) = 0;
    // The rename under way (at most one) that no LinksDone has cleared: a
    // step or a restore cut short between a link and its unlink left it.
    virtual std::vector<TLinkMove> UnfinishedLinks(const TFolder& folder) = 0;
    // What wrote them is over, cut short by nothing: forgets them.
    virtual void LinksDone(const TFolder& folder) = 0;
};
