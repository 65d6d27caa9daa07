#pragma once
// What tells one file in a folder apart from every other, across renames:
// its number on the volume, checked against what tells a reused number
// apart. Linux: the inode, with the birth time where the file system gives
// one (statx), else the inode's generation, which a reused inode gets anew
// (ext4, btrfs, xfs), else the modification time and size. Windows: the
// 64-bit file index, with the creation time.
#include "platform/fs.h"

#include <cstdint>
#include <string_view>
#include <unordered_set>
#include <vector>

struct TFileIdentity {
    std::uint64_t Inode = 0; // the file's number on its volume
    bool HasBirth = false;
    std::int64_t BirthSec = 0;
    std::uint32_t BirthNsec = 0;
    std::int64_t ModifiedSec = 0;
    std::uint32_t ModifiedNsec = 0;
    std::uint64_t Size = 0;
    bool HasGeneration = false; // read only where there is no birth time
    std::uint32_t Generation = 0;
    std::uint32_t Links = 0; // its names (hard links); not part of who it is
    // ReadSample's, where it was read: only where size and time tie.
    bool HasSample = false;
    std::uint64_t Sample = 0;
};

// The identity of the entry name in the folder: the entry itself, a symbolic
// link's own and not its target's, since a rename moves the entry. Fails
// when it can't be read (the file went away). Without useGeneration the
// generation is not asked for: on a FUSE mount that costs three calls to
// the file system's process per file, for nothing where the numbers it
// would tell apart don't hold anyway.
TResult<TFileIdentity> ReadIdentity(const TFolder& folder, const char* name, bool useBirth,
                                    bool useGeneration = true);

// The one rule for whether the file seen now is the file recorded. Where
// the volume's numbers hold (numbersHold), the number must match, and a
// reused number is told apart by the birth time where both have one, else
// by the generation, else by size and modification time. Where they don't
// (mounts that hand out new numbers), the number means nothing: size and
// modification time must match, the birth time too where both have one,
// and the content sample where both were read (files of one size and time).
bool SameFile(const TFileIdentity& recorded, const TFileIdentity& now, bool numbersHold = true);

// Whether what a record keeps of a file (number, times, size, generation)
// is the same in both: a record that is not needs writing anew.
bool SameRecord(const TFileIdentity& a, const TFileIdentity& b);

// A few KiB of the file's content (its beginning, middle and end) as one
// number: what tells two files of one size and modification time apart
// where nothing else does (a mount without stable inode numbers, times to
// the second). A regular file only (else NotRegular).
TResult<std::uint64_t> ReadSample(const TFolder& folder, const char* name);
// The number for the bytes read at those places of a file of size bytes.
std::uint64_t SampleOf(std::string_view bytes, std::uint64_t size);
// Where ReadSample reads: offsets, each kSampleBlock bytes long at most.
inline constexpr std::size_t kSampleBlock = 4096;
std::vector<std::uint64_t> SampleOffsets(std::uint64_t size);

// The number of every entry in the folder, whatever its name or kind: a file
// renamed to "x.mp3.bak" for a while is not gone.
std::unordered_set<std::uint64_t> AllFileNumbers(const TFolder& folder);
