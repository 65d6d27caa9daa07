#include "platform/file_identity.h"

bool SameFile(const TFileIdentity& recorded, const TFileIdentity& now, bool numbersHold) {
    const bool births = recorded.HasBirth && now.HasBirth;
    if (births && (recorded.BirthSec != now.BirthSec || recorded.BirthNsec != now.BirthNsec))
        return false;
    if (numbersHold) {
        if (recorded.Inode != now.Inode)
            return false;
        if (births)
            return true;
        // A file whose contents changed keeps its generation; a new file that
        // got the freed inode has another one.
        if (recorded.HasGeneration && now.HasGeneration)
            return recorded.Generation == now.Generation;
    }
    return recorded.Size == now.Size && recorded.ModifiedSec == now.ModifiedSec &&
           recorded.ModifiedNsec == now.ModifiedNsec &&
           (numbersHold || !recorded.HasSample || !now.HasSample || recorded.Sample == now.Sample);
}

bool SameRecord(const TFileIdentity& a, const TFileIdentity& b) {
    return a.Inode == b.Inode && a.HasBirth == b.HasBirth && a.BirthSec == b.BirthSec &&
           a.BirthNsec == b.BirthNsec && a.ModifiedSec == b.ModifiedSec &&
           a.ModifiedNsec == b.ModifiedNsec && a.Size == b.Size &&
           a.HasGeneration == b.HasGeneration && a.Generation == b.Generation;
}

std::vector<std::uint64_t> SampleOffsets(std::uint64_t size) {
    if (size <= 3 * kSampleBlock)
        return {0};
    return {0, size / 2 - kSampleBlock / 2, size - kSampleBlock};
}

std::uint64_t SampleOf(std::string_view bytes, std::uint64_t size) {
    // FNV-1a, the size first: no key to guard, only two files to tell apart.
    std::uint64_t h = 14695981039346656037ull;
    auto mix = [&h](unsigned char b) {
        h ^= b;
        h *= 1099511628211ull;
    };
    for (int i = 0; i < 8; ++i)
        mix(static_cast<unsigned char>(size >> (8 * i)));
    for (const char c : bytes)
        mix(static_cast<unsigned char>(c));
    return h;
}
