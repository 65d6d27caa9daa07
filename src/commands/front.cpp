#include "commands/front.h"

#include "platform/paths.h"
#include "platform/utf8.h"

std::string TitleFromExecutableName(std::string_view path) {
    std::string_view name = path.substr(FolderPart(path).size());
    name = name.substr(0, name.find('.'));
    std::string title;
    for (std::size_t i = 0; i < name.size();) {
        char32_t cp = 0;
        const std::size_t length = DecodeUtf8(name.substr(i), cp);
        // A byte that starts no character stays as it is.
        if (length == 0) {
            title += name[i++];
            continue;
        }
        if (i == 0)
            title.append(name.substr(0, length));
        else
            AppendUtf8(SimpleLower(cp), title);
        i += length;
    }
    return title;
}

std::string ErrorBoxText(std::string_view message) {
    std::string text(message);
    // The bytes of a character beyond ASCII are all above ".", as the
    // character is.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
}
