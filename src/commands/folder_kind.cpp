#include "commands/folder_kind.h"

#include "platform/paths.h"
#include "platform/state_file.h"

namespace {
// An entry is read as the listing reads it: one that names a folder is that
// folder, whatever its name holds.
std::string_view MaskOf(const std::string& entry) {
    const std::string_view mask = EntryMask(entry);
    return mask.empty() || IsExistingDirectory(entry) ? std::string_view() : mask;
}
} // namespace

std::optional<TMusicKind> EntryKind(const std::string& entry) {
    const std::string_view mask = MaskOf(entry);
    return mask.empty() ? TMusicKind::Mp3 : KindOfMask(mask);
}

std::string EntryOfKind(const std::string& entry, TMusicKind kind) {
    const std::string folder = MaskOf(entry).empty() ? entry : EntryFolder(entry);
    if (kind == TMusicKind::Mp3)
        return folder;
    const std::string mask = "*" + std::string(KindExtension(kind));
    // A root ends in its separator already.
    return FolderPart(folder) == folder ? folder + mask : JoinPath(folder, mask);
}
