#pragma once
// What a folder step tells the record of former names (shuffle/former_names.h)
// before it renames anything: the record must hold the name of every file it
// is about to rename for the first time, safely on disk, before that rename.
#include "platform/file_list.h"

#include <string>

class TNameRecord {
  public:
    virtual ~TNameRecord() = default;

    // Called with the folder locked, right before pass 1, with the first
    // listing: the step is about to rename the entries at positions
    // 0..count-1 of items, in the open folder (its Path as listed). Returns once the current names
    // of those the record did not know yet are written and flushed. Raises one of the program's
    // errors when they can't be; the step then renames nothing.
    virtual void BeforeFirstPass(const TFolder& folder, const TFileItems& items, int count) = 0;

    // The same right before pass 2, with the second listing. Files that came
    // in between the two listings are the only ones it may have to record.
    virtual void BeforeSecondPass(const TFolder& folder, const TFileItems& items, int count) = 0;
};
