#pragma once
// What the stand-in game (watch_game.cpp) notes as it plays matches: a line
// "<number> <what it read at 0.mp3>" for each match in matches.log.
#include <optional>
#include <string>

namespace test {

// What the game read at the start of that match, once its line is whole.
inline std::optional<std::string> MatchTrack(const std::string& log, int match) {
    const std::string lead = std::to_string(match) + " ";
    std::size_t at = log.rfind(lead, 0) == 0 ? 0 : log.find('\n' + lead);
    if (at == std::string::npos)
        return std::nullopt;
    if (at != 0)
        ++at;
    const std::size_t end = log.find('\n', at);
    if (end == std::string::npos)
        return std::nullopt;
    return log.substr(at + lead.size(), end - at - lead.size());
}

} // namespace test
