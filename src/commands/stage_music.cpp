/*
 * Points a stage file's bgmusic line at the shuffle and undoes that from what the file itself
 * holds. PointedAtShuffle and WithOwnMusic work on text alone and return the new bytes, or nothing
 * when there is nothing to change; Rewrite does the reading, the refusals and the writing for
 * both. The comment behind the value is the sole record: its mark tells a rewritten line from an
 * added one, and after OwnMusicMark stands the old line.
 */
#include "commands/stage_music.h"

#include "platform/errors.h"
#include "platform/file_location.h"
#include "platform/folder_entries.h"
#include "platform/whole_file.h"

#include <functional>

namespace {

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

std::string Spelt(std::string_view target, std::string_view oldValue) {
    std::string out(target);
    if (oldValue.find('\\') != std::string_view::npos)
        for (char& c : out)
            if (c == '/')
                c = '\\';
    return out;
}

TFileLocation Located(const std::string& path) {
    return {nullptr, path, path};
}

TStageWrite Rewrite(const std::string& stageFile,
                    const std::function<std::optional<std::string>(const TGameText&)>& change,
                    const char* unchanged) {
    TResult<std::string> read = ReadWholeFile(Located(stageFile), MaxGameFileSize);
    if (!read) {
        if (IsHeldError(read.Error()))
            return {false, Format("\"%1\" is in use by another program: nothing was changed.",
                                  {stageFile})};
        return {false, Format("Can't read \"%1\": %2.", {stageFile, read.Error().Text()})};
    }
    const TGameText text(*std::move(read));
    const std::optional<std::string> changed = change(text);
    if (!changed)
        return {false, Format(unchanged, {stageFile})};
    // Asked here because a new file put in the old one's place need not be stopped by the old
    // one's read-only mark.
    if (IsReadOnlyFile(stageFile))
        return {false, Format("\"%1\" is read-only: nothing was changed.", {stageFile})};
    if (const TSysError failed = ReplaceFileContent(Located(stageFile), *changed)) {
        if (IsHeldError(failed))
            return {false, Format("\"%1\" is in use by another program: nothing was changed.",
                                  {stageFile})};
        return {false, Format("Can't write \"%1\": %2.", {stageFile, failed.Text()})};
    }
    return {true, {}};
}

} // namespace

// The old line follows OwnMusicMark, so that mark is matched as a prefix; nothing follows
// AddedMusicMark, so that comment must match whole.
bool IsPointedAtShuffle(const TGameText& stage) {
    const TStageMusic music = StageMusic(stage);
    if (!music.BgMusic)
        return false;
    const std::string_view comment = stage.Comment(*music.BgMusic);
    return StartsWith(comment, OwnMusicMark) || comment == AddedMusicMark;
}

std::optional<std::string> PointedAtShuffle(const TGameText& stage, std::string_view target) {
    const TStageMusic music = StageMusic(stage);
    const std::string& bytes = stage.Bytes();
    // A second rewrite would keep the shuffle's line as the stage's own, and a restore would then
    // bring back that line.
    if (IsPointedAtShuffle(stage))
        return std::nullopt;
    if (const TGameLine* line = music.BgMusic) {
        const std::string_view old = stage.Text(*line);
        // The key as it is spelt, up to its "=".
        const std::string_view key = old.substr(0, old.find('=') + 1);
        // With the target "sound/0.mp3", the line "bgmusic = sound\a.mp3" becomes "bgmusic =
        // sound\0.mp3 ", then OwnMusicMark, then the old line. The bytes from End on follow
        // unchanged.
        std::string out = bytes.substr(0, line->Start);
        out += key;
        out += ' ';
        out += Spelt(target, line->Value);
        out += ' ';
        out += OwnMusicMark;
        out += old;
        out.append(bytes, line->End);
        return out;
    }
    if (const TGameLine* section = music.MusicSection) {
        // The new break goes before the added line and the section line's own break ends up behind
        // it, so this also works where the section line ends the file without a break.
        std::string out = bytes.substr(0, section->End);
        // A line that ends in a lone CR (the file's last) would otherwise
        // take an LF after it for its own break, and lose the CR on the way
        // back.
        const std::string_view text = stage.Text(*section);
        out += !text.empty() && text.back() == '\r' ? "\r\n" : stage.LineBreak();
        out += "bgmusic = ";
        out += target;
        out += ' ';
        out += AddedMusicMark;
        out.append(bytes, section->End);
        return out;
    }
    return std::nullopt;
}

std::optional<std::string> WithOwnMusic(const TGameText& stage) {
    const TStageMusic music = StageMusic(stage);
    const TGameLine* line = music.BgMusic;
    if (!line || !IsPointedAtShuffle(stage))
        return std::nullopt;
    const std::string& bytes = stage.Bytes();
    const std::string_view comment = stage.Comment(*line);
    if (StartsWith(comment, OwnMusicMark)) {
        std::string out = bytes.substr(0, line->Start);
        out += comment.substr(OwnMusicMark.size());
        out.append(bytes, line->End);
        return out;
    }
    // An added line goes with the break before it, which came with it.
    const std::size_t index = static_cast<std::size_t>(line - stage.Lines().data());
    // An added line is written below its section's line, so it comes first only in a file changed
    // since. With no break before it to take, the one after it goes.
    if (index == 0) {
        const std::size_t next =
            index + 1 < stage.Lines().size() ? stage.Lines()[index + 1].Start : bytes.size();
        return bytes.substr(0, line->Start) + bytes.substr(next);
    }
    // In "[Music]", a break and the added line, from is 7: the cut takes that break and the line,
    // and whatever followed the line now follows "[Music]".
    const std::size_t from = stage.Lines()[index - 1].End;
    return bytes.substr(0, from) + bytes.substr(line->End);
}

// PointedAtShuffle doesn't tell which of its two reasons made it return nothing, so the message
// names both.
TStageWrite PointStageAtShuffle(const std::string& stageFile, std::string_view target) {
    return Rewrite(
        stageFile, [&](const TGameText& text) { return PointedAtShuffle(text, target); },
        "\"%1\" has no [Music] section to point at the shuffle, or is pointed at it already.");
}

TStageWrite RestoreStageMusic(const std::string& stageFile) {
    return Rewrite(
        stageFile, [](const TGameText& text) { return WithOwnMusic(text); },
        "\"%1\" has no music of its own kept by this program.");
}
