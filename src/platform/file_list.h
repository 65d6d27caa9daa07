#pragma once
// The hidden file list of the window: the mp3 files of one folder, as raw
// byte names, in case-insensitive order.
#include <string>
#include <vector>

class TFileListBox {
public:
    // Points the list at a folder; raises EInOutError when it can't be listed.
    void ApplyFilePath(const std::string& folder);
    // Re-reads the folder.
    void Update();

    const std::string& Directory() const { return directory_; }
    const std::vector<std::string>& Items() const { return items_; }

private:
    std::string directory_;
    std::vector<std::string> items_;
};
