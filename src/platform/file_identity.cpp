#include "platform/file_identity.h"

bool SameFile(const TFileIdentity& recorded, const TFileIdentity& now) {
    if (recorded.Inode != now.Inode)
        return false;
    if (recorded.HasBirth && now.HasBirth)
        return recorded.BirthSec == now.BirthSec && recorded.BirthNsec == now.BirthNsec;
    // A file whose contents changed keeps its generation; a new file that
    // got the freed inode has another one.
    if (recorded.HasGeneration && now.HasGeneration)
        return recorded.Generation == now.Generation;
    return recorded.Size == now.Size && recorded.ModifiedSec == now.ModifiedSec &&
           recorded.ModifiedNsec == now.ModifiedNsec;
}
