#pragma once
// Giving files their former names back, from the record of former names.
#include "shuffle/former_names.h"

#include <string>
#include <vector>

enum class TRestoreOutcome {
    Restored,    // renamed back to its former name
    NotRecorded, // bears a name this program gives, but the record has none for it
    Taken,       // another file has the former name; kept
    Held,        // another program has the file open; kept
    Failed,      // the rename failed otherwise; Error says why
    Remains,     // the file has its former name, and still this one too (a hard link)
    Replaced,    // bears the number of a recorded file, but is another file; kept
};

struct TRestoredFile {
    std::string Name;       // the name it had when the restore began
    std::string FormerName; // empty for NotRecorded
    TRestoreOutcome Outcome = TRestoreOutcome::Restored;
    TSysError Error = {}; // for Failed
};

// What became of the folder as a whole.
enum class TRestoreKind {
    Done,   // its files were looked at; Files says what became of each
    Busy,   // another process is shuffling it: left alone
    Failed, // it can't be listed, or its record can't be read: Message says why
};

struct TRestoreReport {
    std::string Folder; // the entry's folder, without its mask
    TRestoreKind Kind = TRestoreKind::Done;
    std::string Message;              // for a person, but when Done
    std::vector<TRestoredFile> Files; // in listing order

    // Nothing failed: every file the record knows got its name back, and no
    // file is left under a name this program gives without a former name.
    bool Ok() const;
    int Count(TRestoreOutcome outcome) const;
};

// Every music file of the entry's folder, of every kind, whose name is one
// this program gives (a number, "12.mp3", or the temporary name of its
// former name, "x_.ogg") and whose former name the record holds gets it
// back, by renames that never replace a file; a file renamed by hand since
// keeps its name. Files of any kind under such a name without a former name
// are reported, whichever kind the entry names. A rename
// of a link and an unlink that a step or a restore was cut short in is
// finished first, and the restore's own are written down as a step's are,
// so that a kill in one is finished by the next. Holds the folder's lock throughout;
// a folder that another process is shuffling is left alone (Busy). Never
// raises for the folder's sake: what went wrong is in the report.
TRestoreReport RestoreFormerNames(const std::string& folder, TFormerNames& names);

// The report as lines for a person, each ending in "\n": one for each file
// restored or kept, and one for a folder left alone; "nothing to restore"
// when there was nothing to do.
std::string DescribeRestore(const TRestoreReport& report);
