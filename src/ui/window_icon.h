#pragma once
// The program's icon, from its own resources.
#include <QIcon>

// The 48-pixel PNG the window and its boxes show. Read as the PNG it is:
// QIcon's own reading of a file first asks every image format plugin
// whether it can read it, which loads each plugin and its libraries at
// start-up.
QIcon WindowIcon();
