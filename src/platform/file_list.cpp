#include "platform/file_list.h"

#include "platform/errors.h"
#include "platform/listing_builder.h"
#include "platform/utf8.h"

#include <algorithm>

void RaiseListingError(const std::string& folder, int error) {
    throw EInOutError(
        Format("Cannot list the folder \"%1\": %2", {folder, SystemErrorText(error)}));
}

void TListingBuilder::Add(std::string_view name, std::uint64_t inode, bool link) {
    TEntry entry{};
    entry.inode = inode;
    entry.link = link;
    // Offsets rather than pointers, since both buffers may move as they grow.
    entry.name = static_cast<std::uint32_t>(read_.size());
    entry.nameLength = static_cast<std::uint32_t>(name.size());
    read_.append(name);
    entry.key = static_cast<std::uint32_t>(keys_.size());
    AppendFoldedKey(name, keys_);
    entry.keyLength = static_cast<std::uint32_t>(keys_.size()) - entry.key;
    entry.prefix = 0;
    // The key's first eight bytes, highest first, so that comparing numbers orders like comparing
    // bytes: "ab" becomes 61 62 and six zero bytes.
    for (std::uint32_t i = 0; i < 8; ++i)
        entry.prefix =
            (entry.prefix << 8) |
            (i < entry.keyLength ? static_cast<unsigned char>(keys_[entry.key + i]) : 0u);
    entries_.push_back(entry);
}

void TListingBuilder::Finish(TFileItems& items) {
    items.Clear();
    // Case-insensitive, ties broken by the raw bytes: a total, fixed order.
    const char* names = read_.data();
    const char* folded = keys_.data();
    std::sort(entries_.begin(), entries_.end(), [names, folded](const TEntry& a, const TEntry& b) {
        // Keys hold no NUL, so the zero padding sorts a shorter key first.
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        const std::string_view ka(folded + a.key, a.keyLength), kb(folded + b.key, b.keyLength);
        if (const int c = ka.compare(kb); c != 0)
            return c < 0;
        return std::string_view(names + a.name, a.nameLength) <
               std::string_view(names + b.name, b.nameLength);
    });
    items.names_.reserve(read_.size() + entries_.size());
    items.offsets_.reserve(entries_.size() + 1);
    items.entries_.reserve(entries_.size());
    for (const auto& entry : entries_) {
        items.names_.append(names + entry.name, entry.nameLength);
        items.names_.push_back('\0');
        items.offsets_.push_back(static_cast<std::uint32_t>(items.names_.size()));
        items.entries_.push_back({entry.inode, entry.link});
        items.links_ += entry.link ? 1 : 0;
    }
}

void TFileItems::RaiseOutOfBounds(int k) {
    throw EStringListError(Format("List index out of bounds (%1)", {std::to_string(k)}));
}

void TFileItems::Clear() {
    names_.clear();
    offsets_.assign(1, 0);
    entries_.clear();
    links_ = 0;
}

void TFileListBox::ApplyFilePath(const std::string& entry) {
    // Emptied before anything can throw, so a failed change leaves no items from the former
    // folder.
    items_.Clear();
    directory_ = entry;
    kind_ = TMusicKind::Mp3;
    everyKind_ = false;
    const TSysError error = folder_.Open(entry);
    if (!error)
        return;
    // A folder whose own name holds "*" (Linux allows it) was opened above.
    const std::string_view last = EntryMask(entry);
    // Without a mask to try, the error of the first open is the one to report.
    if (last.empty())
        RaiseListingError(entry, error.Code);
    const std::optional<TMusicKind> kind = KindOfMask(last);
    if (!kind)
        throw EInOutError(Format("Cannot list \"%1\": \"%2\" is not a known mask (the known "
                                 "masks are %3)",
                                 {entry, std::string(last), std::string(KnownMasks())}));
    directory_ = EntryFolder(entry);
    kind_ = *kind;
    OpenFolder();
}

void TFileListBox::OpenFolder() {
    if (const TSysError error = folder_.Open(directory_))
        RaiseListingError(directory_, error.Code);
}

void TFileListBox::Update() {
    Read({}, false);
    listedLinks_.clear();
    for (int k = 0; k < items_.Count(); ++k)
        if (items_.IsLink(k))
            listedLinks_.push_back(items_.Inode(k));
    std::sort(listedLinks_.begin(), listedLinks_.end());
}

void TFileListBox::Refresh() {
    // The set is not rebuilt here, so repeated refreshes all use the links of the last Update.
    Read(listedLinks_, false);
}

void TFileListBox::UpdateWithEveryLink() {
    Read({}, true);
    // A Refresh after this passes no links until Update gathers them again.
    listedLinks_.clear();
}
