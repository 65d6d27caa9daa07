#include "platform/file_identity.h"

bool SameFile(const TFileIdentity& recorded, const TFileIdentity& now) {
    if (recorded.Inode != now.Inode)
        return false;
    if (recorded.HasBirth && now.HasBirth)
        return recorded.BirthSec == now.BirthSec && recorded.BirthNsec == now.BirthNsec;
    return recorded.Size == now.Size && recorded.ModifiedSec == now.ModifiedSec &&
           recorded.ModifiedNsec == now.ModifiedNsec;
}
