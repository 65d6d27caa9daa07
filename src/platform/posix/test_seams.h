#pragma once
// The Linux side's switches that only tests throw, beside the layer's own
// (platform/test_seams.h).
#include "platform/posix/no_replace.h"
#include "platform/test_seams.h"

#include <sys/types.h>

// Makes the renames on device dev start from method, for the rest of the
// process, so that the fallbacks run on file systems that have the better
// ones. A refusal still steps down from it.
void UseNoReplaceMethodForTests(dev_t dev, TNoReplaceMethod method);
