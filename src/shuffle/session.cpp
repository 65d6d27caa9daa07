#include "shuffle/session.h"

#include "platform/errors.h"
#include "shuffle/folder_shuffle.h"

#include <algorithm>
#include <exception>

void TShuffleSession::Tick(const std::function<std::size_t()>& count,
                           const std::function<std::string(std::size_t)>& folder) {
    for (std::size_t i = 0; i < count(); ++i)
        ShuffleFolder(listing_, folder(i), record_);
}

void TShuffleSession::TickEach(const std::vector<std::string>& folders,
                               const std::function<bool()>& stop,
                               const std::function<void(const std::string&)>& report) {
    for (const std::string& folder : folders) {
        if (stop())
            return;
        const auto known = std::find(failing_.begin(), failing_.end(), folder);
        try {
            ShuffleFolder(listing_, folder, record_);
            if (known != failing_.end())
                failing_.erase(known);
        } catch (...) {
            if (known == failing_.end()) {
                failing_.push_back(folder);
                report(AboutFolder(folder, ErrorMessage(std::current_exception())));
            }
        }
    }
}

std::string AboutFolder(const std::string& folder, const std::string& message) {
    if (message.find(folder) != std::string::npos)
        return message;
    return "\"" + folder + "\": " + message;
}
