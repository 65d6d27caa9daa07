#pragma once
// A small file read or written as a whole: the settings file, and whatever
// else must never be seen half written.
#include "platform/errors.h"
#include "platform/file_location.h"

#include <cstdint>
#include <string>
#include <string_view>

enum class TReadFailure {
    None,
    Open,       // it could not be opened, or its size could not be told
    Read,       // reading it failed
    NotRegular, // a device, FIFO or the like, which could block or never end
    TooLarge,   // larger than the caller allows (Error holds the system's code)
};

struct TReadResult {
    TReadFailure Failed = TReadFailure::None;
    TSysError Error;
    // Another process holds the file for writing (a lock here; on Windows a
    // sharing violation says so itself).
    bool Locked = false;
    explicit operator bool() const { return Failed != TReadFailure::None; }
};

// Reads the whole file into bytes, letting other processes read it
// meanwhile but not write it. bytes is left alone on failure.
TReadResult ReadWholeFile(const TFileLocation& file, std::int64_t maxSize, std::string& bytes);

// The system's code for a file too large to handle.
TSysError FileTooLarge();

enum class TReplaceStep {
    None,
    Create,  // the new file could not be made, or the old one is not ours to replace
    Write,   // writing or flushing it stopped short
    Replace, // it could not be put in the old one's place
};

struct TReplaceResult {
    TReplaceStep Failed = TReplaceStep::None;
    TSysError Error;
    bool Locked = false; // as for reading
    explicit operator bool() const { return Failed != TReplaceStep::None; }
};

// Writes bytes as a whole new file beside the old one, flushes it to the
// disk and puts it in the old one's place in one step: a replacement that
// fails or is killed leaves the old file as it was, or the whole new one.
// Readers may go on reading the old file. The new file has no name until it
// is complete where the file system can do that (a process killed meanwhile
// leaves nothing behind), else a hidden temporary one; no temporary file is
// left after a failure.
//
// Linux: renamed over the old file, the folder flushed after; a symbolic
// link stays a link (the file it leads to is replaced, in that file's
// folder, keeping its permissions); refused while another process holds a
// lock on the file for writing; devices and FIFOs are written in place.
// Windows: ReplaceFileW, or a move with write-through when there is no old
// file yet.
TReplaceResult ReplaceFileContent(const TFileLocation& file, std::string_view bytes);
