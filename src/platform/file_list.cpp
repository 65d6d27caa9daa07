#include "platform/file_list.h"

void TFileListBox::ApplyFilePath(const std::string& folder) { directory_ = folder; }

void TFileListBox::Update() { items_.clear(); }
