// Any bytes as one of the game's files: read as a stage, as select.def and as
// the configuration without crashing or hanging; the lines cover the bytes in
// order; and a stage pointed at the shuffle reads the new music and comes
// back byte for byte.
#include "commands/game_files.h"
#include "commands/stage_music.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {
void Fail(const char* what, std::string_view input) {
    std::fprintf(stderr, "property broken: %s\ninput (hex):", what);
    for (unsigned char c : input)
        std::fprintf(stderr, " %02x", c);
    std::fprintf(stderr, "\n");
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const TGameText text(input);

    std::size_t at = 0;
    for (const TGameLine& line : text.Lines()) {
        if (line.Start < at || line.End < line.Start || line.End > input.size() ||
            line.CommentAt < line.Start || line.CommentAt > line.End)
            Fail("a line's bounds are out of order", input);
        if (text.Text(line).find('\n') != std::string_view::npos)
            Fail("a line holds a line feed", input);
        at = line.End;
    }
    for (const TSelectEntry& entry : SelectEntries(text))
        if (entry.Value.empty() || entry.Line < 1)
            Fail("select.def gave an empty entry", input);
    (void)StageMusic(text);
    for (const std::string& part : PathParts(input))
        if (part.empty() || part.find_first_of("\\/") != std::string::npos)
            Fail("a path part holds a separator", input);
    (void)TrackNumber(input);

    if (const std::optional<std::string> pointed = PointedAtShuffle(text, "sound/0.mp3")) {
        const TGameText after(*pointed);
        const TStageMusic music = StageMusic(after);
        if (!music.BgMusic ||
            (music.BgMusic->Value != "sound/0.mp3" && music.BgMusic->Value != "sound\\0.mp3"))
            Fail("a pointed stage doesn't name the shuffle", input);
        if (!IsPointedAtShuffle(after) || PointedAtShuffle(after, "sound/0.mp3"))
            Fail("a pointed stage can be pointed again", input);
        if (WithOwnMusic(after) != input)
            Fail("pointed and back is not the stage it was", input);
    } else if (IsPointedAtShuffle(text) && !WithOwnMusic(text)) {
        Fail("a pointed stage has no way back", input);
    }
    return 0;
}
