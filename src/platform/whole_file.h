#pragma once
// A small file read or written as a whole: the settings file, and whatever
// else must never be seen half written.
#include "platform/errors.h"
#include "platform/file_location.h"

#include <cstdint>
#include <string>
#include <string_view>

// Reads the whole file, letting other processes read it meanwhile but not
// write it. What failed: Open (opening it, or telling its size), Lock
// (another process holds it for writing; Linux, where Windows says so with a
// sharing violation at Open), NotRegular (a device, FIFO or the like, which
// could block or never end), TooLarge (over maxSize, with FileTooLarge's
// code) or Read.
TResult<std::string> ReadWholeFile(const TFileLocation& file, std::int64_t maxSize);

// The system's code for a file too large to handle.
TSysError FileTooLarge();

// Writes bytes as a whole new file beside the old one, flushes it to the
// disk and puts it in the old one's place in one step: a replacement that
// fails or is killed leaves the old file as it was, or the whole new one.
// Readers may go on reading the old file. The new file has no name until it
// is complete where the file system can do that (a process killed meanwhile
// leaves nothing behind), else a hidden temporary one; no temporary file is
// left after a failure. What failed: Create (the new file could not be made, or the old
// one is not ours to replace), Lock (as for reading), Write (writing or
// flushing it stopped short) or Replace (it could not be put in the old
// one's place).
//
// Linux: renamed over the old file, the folder flushed after; a symbolic
// link stays a link (the file it leads to is replaced, in that file's
// folder, keeping its permissions); refused while another process holds a
// lock on the file for writing; devices and FIFOs are written in place.
// Windows: ReplaceFileW, or a move with write-through when there is no old
// file yet.
TSysError ReplaceFileContent(const TFileLocation& file, std::string_view bytes);
