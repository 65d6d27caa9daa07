#pragma once
// Collects the names a side's listing reads and puts them in the listing's
// order: case-insensitive (the folded key of platform/utf8.h), ties broken
// by the raw bytes, so the order is total and fixed on every system.
#include "platform/file_list.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TListingBuilder {
  public:
    void Add(std::string_view name, std::uint64_t inode, bool link);
    // Sorts what was added into items (which it clears first).
    void Finish(TFileItems& items);

  private:
    // Where a name read from the folder and its folded key stand, for sorting.
    struct TEntry {
        std::uint64_t prefix; // the key's first 8 bytes, big-endian: most comparisons end here
        std::uint64_t inode;
        std::uint32_t name;
        std::uint32_t nameLength;
        std::uint32_t key;
        std::uint32_t keyLength;
        bool link;
    };
    std::string read_;
    std::string keys_;
    std::vector<TEntry> entries_;
};

// Raises the listing's error for folder with this system's error code.
[[noreturn]] void RaiseListingError(const std::string& folder, int error);
