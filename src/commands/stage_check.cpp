/*
 * Works out what a MUGEN game will play for its stages and its characters' music lines while the
 * given folders are shuffled, and says why. One checker object reads data/mugen.cfg, the motif and
 * the select file in that order, since each names or locates the next, then lists the shuffled
 * folders and judges the select entries against them. A missing or unreadable game file ends the
 * run with a single problem and no rows; a stage that can't be read only gets a row saying so. The
 * folder pass must come before the judging, because it sets the canonical root, the listed folders
 * and the suggested shuffle target that verdicts and hints rely on. The free functions at the end
 * turn a report into text and an exit code, and read the playable kinds alone.
 */
#include "commands/stage_check.h"

#include "commands/folder_kind.h"
#include "commands/game_files.h"
#include "commands/stage_music.h"
#include "platform/errors.h"
#include "platform/file_list.h"
#include "platform/file_location.h"
#include "platform/music_kind.h"
#include "platform/paths.h"
#include "platform/state_file.h"
#include "platform/utf8.h"
#include "platform/whole_file.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace {

std::string Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return std::string(s);
}

// The extension of a path's last part, lower case, without its dot.
std::string Extension(std::string_view path) {
    // Only the last part is searched for a dot, so "old.stages/kfm" has no extension rather than
    // "stages/kfm".
    const std::vector<std::string> parts = PathParts(path);
    if (parts.empty())
        return {};
    const std::string& name = parts.back();
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : Lower(name.substr(dot + 1));
}

// Cuts at the last dot only: "0.mp3" gives "0", but "0.1.mp3" gives "0.1", which TrackNumber then
// turns down as no plain number.
std::string Stem(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// The kinds of file each of MUGEN's music plugins plays.
std::vector<std::string> PluginKinds(std::string_view plugin) {
    const std::string name = Lower(plugin);
    if (name == "mpg123")
        return {"mp3", "mp2"};
    if (name == "vorbisplug")
        return {"ogg"};
    if (name == "waveplug")
        return {"wav"};
    if (name == "sdlmusic")
        return {"mid", "midi", "mod", "s3m", "it", "xm"};
    // An unknown plugin adds no kinds, so files that only it could play are judged unplayable.
    return {};
}

std::set<std::string> PluginKindsOf(const TGameText& cfg) {
    std::set<std::string> kinds;
    // Walks the lines instead of calling Find, which stops at the first match: each plugin line in
    // [Music] adds its own kinds.
    for (const TGameLine& line : cfg.Lines()) {
        if (line.Section != "music" || line.Key != "plugin")
            continue;
        // The plugin's name stands before the first comma: "waveplug, plugins/waveplug.dll" gives
        // "waveplug". Without a comma find returns npos and the whole value is taken.
        const std::string name = Trimmed(line.Value.substr(0, line.Value.find(',')));
        for (const std::string& kind : PluginKinds(name))
            kinds.insert(kind);
    }
    return kinds;
}

// One entry of the shuffle list that could be listed. Canonical and Kind together identify it when
// a music path is matched, since one folder may be listed once for each kind; Shown serves the
// messages only.
struct TListedFolder {
    std::string Entry;
    TMusicKind Kind = TMusicKind::Mp3;
    std::string Canonical;
    int Count = 0;
    std::string Shown;     // its path from the game's folder with "/", or the entry
    bool InRoot = false;   // Shown is a path from the game's folder
    bool Playable = false; // the game's configuration plays its kind
};

// The path from root to path with "/", when path lies below root.
std::optional<std::string> Below(const std::string& root, const std::string& path) {
    // The separator added here keeps a sibling out: with root "/games/mugen", the path
    // "/games/mugen2/x" is not below it, while "/games/mugen/sound/a" gives "sound/a". The
    // comparison minds case, so callers pass canonical paths on both sides.
    std::string base = root;
    if (!base.empty() && base.back() != '/' && base.back() != '\\')
        base += path.find('\\') != std::string::npos ? '\\' : '/';
    // The root itself is not below the root: a path no longer than the base has nothing left to
    // return.
    if (path.size() <= base.size() || path.compare(0, base.size(), base) != 0)
        return std::nullopt;
    std::string rel = path.substr(base.size());
    std::replace(rel.begin(), rel.end(), '\\', '/');
    return rel;
}

// A path the game's files can hold as it is: printable ASCII (no code page
// can garble it), no ";" or quote, no blank at either end.
bool IsPlainAscii(std::string_view s) {
    return !s.empty() && s.front() != ' ' && s.back() != ' ' &&
           std::all_of(s.begin(), s.end(), [](char c) {
               // Where char is signed, bytes from 0x80 up are negative and fail the first test;
               // where it is unsigned, the cast and the second test stop them.
               return c >= ' ' && static_cast<unsigned char>(c) < 0x7F && c != ';' && c != '"';
           });
}

// The game's folder: the folder of its program (or batch file); a root
// keeps its separator.
std::string GameRoot(const std::string& gamePath) {
    const std::string_view folder = FolderPart(gamePath);
    // A program named without a folder is looked for in the current one.
    if (folder.empty())
        return ".";
    // "/" and "C:\" would change their meaning without the separator, so they stay whole;
    // "/games/mugen/" loses its last character below.
    if (folder.size() == 1 || (folder.size() == 3 && folder[1] == ':'))
        return std::string(folder);
    return std::string(folder.substr(0, folder.size() - 1));
}

// Holds the state of one check. It is meant for a single Run: rows and listed folders are appended
// and never reset at the start, so a second Run on the same object would add to the first one's.
class TChecker {
  public:
    TChecker(const std::string& gamePath, const std::vector<std::string>& folders)
        : gamePath_(gamePath), folders_(folders), lookup_(GameRoot(gamePath)) {}

    TStageReport Run() {
        report_.Root = lookup_.Root();
        if (gamePath_.empty())
            return Fail("No game is set: name MUGEN's program first.");
        if (!lookup_.IsFolder(lookup_.Root()))
            return Fail(Format("The game's folder \"%1\" doesn't exist.", {lookup_.Root()}));
        // ReadSelect tries the candidates that ReadConfiguration prepares, so the order is fixed.
        // Either one has already called Fail when it returns false, so the report carries the
        // problem.
        if (!ReadConfiguration() || !ReadSelect())
            return report_;
        ListFolders();
        JudgeEntries();
        return report_;
    }

  private:
    // Drops the rows so that a report with a problem never shows half a result. Callers inside the
    // two Read steps ignore the returned copy and rely on report_ itself.
    TStageReport Fail(const std::string& problem) {
        report_.Problem = problem;
        report_.Rows.clear();
        return report_;
    }

    // The file at the path from the game's folder, read whole; nothing, with
    // the problem said, when there is none or it can't be read.
    std::optional<TGameText> ReadGameFile(std::string_view relative, std::string& path,
                                          std::string& problem) {
        const TCaseLookup::TFound found = lookup_.Find(relative);
        // Set before the first failure exit, so a caller's message can name the path even when the
        // read fails.
        path = found.Path;
        if (!found.Exists) {
            // Callers compare problem with exactly this text to tell a missing file from an
            // unreadable one; a change of wording here has to be made in those comparisons too.
            problem = "doesn't exist";
            return std::nullopt;
        }
        TResult<std::string> read =
            ReadWholeFile({nullptr, found.Path, found.Path}, MaxGameFileSize);
        if (!read) {
            switch (read.Error().What) {
            case TSysError::TooLarge:
                problem = "is too large to be a game's file";
                break;
            case TSysError::NotRegular:
                problem = "Not a regular file";
                break;
            default:
                problem = read.Error().Text();
            }
            return std::nullopt;
        }
        return TGameText(*std::move(read));
    }

    bool ReadConfiguration() {
        std::string path, problem;
        cfg_ = ReadGameFile("data/mugen.cfg", path, problem);
        if (!cfg_) {
            Fail(problem == "doesn't exist"
                     ? Format("Can't find data/mugen.cfg in \"%1\": is \"%2\" MUGEN's program?",
                              {lookup_.Root(), gamePath_})
                     : Format("Can't read \"%1\": %2.", {path, problem}));
            return false;
        }
        // soundOff_ points into the lines that cfg_ owns, so cfg_ must not be assigned again after
        // this. A missing Sound line counts as sound on.
        if (const TGameLine* sound = cfg_->Find("sound", "sound"); sound && sound->Value == "0")
            soundOff_ = sound;
        playable_ = PluginKindsOf(*cfg_);

        std::string motif = "data/system.def";
        if (const TGameLine* line = cfg_->Find("options", "motif"); line && !line->Value.empty())
            motif = line->Value;
        std::optional<TGameText> system = ReadGameFile(motif, path, problem);
        // A motif given as a bare name is tried in the game's folder first and then in data/:
        // "system.def" becomes "data/system.def". One that names a folder is not retried, nor is a
        // file that exists but can't be read.
        if (!system && problem == "doesn't exist" && PathParts(motif).size() == 1) {
            motif = "data/" + motif;
            system = ReadGameFile(motif, path, problem);
        }
        if (!system) {
            Fail(problem == "doesn't exist"
                     ? Format("Can't find the motif \"%1\" that data/mugen.cfg names.", {motif})
                     : Format("Can't read \"%1\": %2.", {path, problem}));
            return false;
        }
        select_ = "select.def";
        if (const TGameLine* line = system->Find("files", "select"); line && !line->Value.empty())
            select_ = line->Value;
        std::vector<std::string> motifParts = PathParts(motif);
        // What remains is the motif's folder: "data/big/system.def" leaves "data", "big", joined
        // below to "data/big/".
        motifParts.pop_back();
        std::string motifFolder;
        for (const std::string& part : motifParts)
            motifFolder += part + "/";
        // In order of preference: beside the motif, in data/, then from the game's folder. With
        // the motif "data/big/system.def" and "select.def" these are "data/big/select.def",
        // "data/select.def" and "select.def".
        selectCandidates_ = {motifFolder + select_, "data/" + select_, select_};
        return true;
    }

    bool ReadSelect() {
        std::string path, problem;
        for (const std::string& candidate : selectCandidates_) {
            // From here on select_ is the path being tried, no longer the name from the motif; the
            // rows quote it, so it must end up as the file really read.
            select_ = candidate;
            selectText_ = ReadGameFile(candidate, path, problem);
            // Only a missing file leads on to the next candidate. One that is there but can't be
            // read ends the search, so its own problem is reported instead of a later file being
            // judged in its place.
            if (selectText_ || problem != "doesn't exist")
                break;
        }
        if (!selectText_) {
            Fail(problem == "doesn't exist"
                     ? Format("Can't find \"%1\", the select file that the motif names.",
                              {selectCandidates_.back()})
                     : Format("Can't read \"%1\": %2.", {path, problem}));
            return false;
        }
        return true;
    }

    void ListFolders() {
        // JudgeStage also compares against this root to decide whether a stage may be rewritten,
        // so it is set before any stage is judged.
        canonicalRoot_ = CanonicalPath(lookup_.Root());
        const std::string& root = canonicalRoot_;
        for (const std::string& entry : folders_) {
            const std::optional<TMusicKind> kind = EntryKind(entry);
            if (!kind)
                continue;
            TListedFolder listed;
            listed.Entry = entry;
            listed.Kind = *kind;
            // An entry is a folder, or a folder with a mask after it. The check on disk comes in
            // for a real folder whose name could be taken for a mask: it is used whole.
            const std::string folder =
                EntryMask(entry).empty() || IsExistingDirectory(entry) ? entry : EntryFolder(entry);
            listed.Canonical = CanonicalPath(folder);
            try {
                TFileListBox box;
                box.ApplyFilePath(entry);
                box.Update();
                // The number of files the entry's list holds; tracks are numbered from 0, so the
                // highest valid number is one less.
                listed.Count = box.Items().Count();
                box.Close();
            } catch (const Exception&) {
                continue; // a folder that can't be listed shuffles nothing
            }
            const std::optional<std::string> rel = Below(root, listed.Canonical);
            listed.InRoot = rel.has_value();
            listed.Shown = rel ? *rel : entry;
            // KindExtension starts with a dot and the plugin kinds have none, hence the substr:
            // ".mp3" is looked up as "mp3".
            listed.Playable = playable_.count(std::string(KindExtension(*kind).substr(1))) > 0;
            // The first entry that passes becomes the target for the whole report, so the order of
            // the folder list matters. InRoot is tested before rel is dereferenced, and a count
            // above 0 ensures that there is a track 0. A folder "sound" listed for mp3 gives
            // "sound/0.mp3".
            if (report_.ShuffleTarget.empty() && listed.InRoot && listed.Playable &&
                listed.Count > 0 && IsPlainAscii(*rel))
                report_.ShuffleTarget = *rel + "/0" + std::string(KindExtension(*kind));
            listed_.push_back(std::move(listed));
        }
    }

    std::string Canonical(const std::string& folder) {
        // try_emplace adds an empty string for a new folder and says so, so CanonicalPath runs
        // once for each folder however many stages share it.
        auto [it, added] = canonical_.try_emplace(folder);
        if (added)
            it->second = CanonicalPath(folder);
        return it->second;
    }

    // The pattern's %1 takes the shuffle target. Without a target the hint is empty, and the
    // message ends without a suggestion the user couldn't follow.
    std::string Hint(const char* pattern) const {
        return report_.ShuffleTarget.empty() ? std::string()
                                             : Format(pattern, {report_.ShuffleTarget});
    }

    // The verdict on a music file named at where ("stages/kfm.def line 9").
    void JudgeMusic(TStageRow& row, const std::string& where, const TStageMusic* stage) {
        // The tests below run from the value's text to the disk, and the first that applies
        // decides. This reference into the row stays valid because say changes only the verdict
        // and the reason.
        const std::string& value = row.Music;
        const auto say = [&](TStageVerdict verdict, const std::string& reason) {
            row.Verdict = verdict;
            row.Reason = reason;
        };
        if (value.empty())
            return say(TStageVerdict::Silent,
                       where + ": the music is blank" + Hint(": name a track, e.g. %1"));
        if (value.find('"') != std::string::npos)
            return say(TStageVerdict::Silent,
                       where + ": the game keeps the quotes as part of the name: remove them");
        const std::string ext = Extension(value);
        // Comes before the lookup on disk: a file that exists is still silent when no plugin plays
        // its kind.
        if (!playable_.count(ext)) {
            std::string reason =
                where + ": no music plugin in data/mugen.cfg plays " +
                (ext.empty() ? std::string("a file without extension") : "." + ext + " files");
            if (ext == "wav")
                reason += " (add plugin = waveplug, plugins/waveplug.dll to its [Music])";
            else if (ext == "flac")
                reason += " (MUGEN plays no flac: use mp3 or ogg)";
            return say(TStageVerdict::Silent, reason);
        }
        const TCaseLookup::TFound found = lookup_.Find(value);
        const TListedFolder* listed = nullptr;
        if (found.FolderExists) {
            const std::string folder = Canonical(found.Folder);
            // The kind must match too: a folder shuffled for mp3 says nothing about an ogg file in
            // it, which is judged as an ordinary file further down. Canonical folders are compared
            // because the list and the stage may spell one folder differently.
            for (const TListedFolder& l : listed_)
                if (l.Canonical == folder && KindExtension(l.Kind).substr(1) == ext) {
                    listed = &l;
                    break;
                }
        }
        // Whether the file exists right now is not asked here: tracks of a shuffled folder are
        // renamed while the game runs, so only the number in the name counts.
        if (listed) {
            const std::string kindExt(KindExtension(listed->Kind));
            // "0.mp3" gives 0; "theme.mp3" and "01.mp3" give nothing, since TrackNumber takes no
            // letters and no leading zero.
            const std::optional<int> number = TrackNumber(Stem(found.Name));
            const std::string named = PathParts(value).back();
            if (!number)
                return say(TStageVerdict::Silent,
                           Format("%1: %2 is a track of the shuffled folder %3, renamed while the "
                                  "game runs: name 0%4 instead",
                                  {where, named, listed->Shown, kindExt}));
            // With 12 tracks the names run from 0 to 11, so "12.mp3" is already out of range. An
            // empty folder fails here for any number, and gets its own text because "0 to -1"
            // would make no sense.
            if (*number >= listed->Count)
                return say(TStageVerdict::Misbehaves,
                           listed->Count == 0
                               ? Format("%1: %2 holds no %3 tracks",
                                        {where, listed->Shown, kindExt.substr(1)})
                               : Format("%1: %2 holds %3 tracks, so there is no %4 while the game "
                                        "runs: name 0%5 to %6%5",
                                        {where, listed->Shown, std::to_string(listed->Count), named,
                                         kindExt, std::to_string(listed->Count - 1)}));
            // Reached only with a valid number, so a wrong number is reported ahead of loop
            // points. stage is null for a character's music line, which has no loop points to look
            // at.
            if (stage && (stage->LoopStart || stage->LoopEnd)) {
                const TGameLine* loop = stage->LoopStart ? stage->LoopStart : stage->LoopEnd;
                std::string reason = Format(
                    "%1 line %2 sets loop points (bgmloopstart, bgmloopend) cut for one track: "
                    "a shuffled track shorter than bgmloopend repeats its last seconds",
                    {row.Stage, std::to_string(loop->Number)});
                reason +=
                    ext == "ogg" ? ", and an ogg shorter than bgmloopstart freezes the game" : "";
                return say(TStageVerdict::Misbehaves, reason + ": remove them");
            }
            return say(TStageVerdict::Shuffled,
                       Format("a different one of the %1 tracks in %2 each time",
                              {std::to_string(listed->Count), listed->Shown}));
        }
        if (found.Exists)
            return say(TStageVerdict::Fixed, Format("%1: %2 plays every time", {where, value}) +
                                                 Hint(": point it at %1 to shuffle it"));
        // Only missing files get this far. A name without a folder gets its own message, as the
        // likely mistake is the left-out folder.
        if (PathParts(value).size() == 1)
            return say(TStageVerdict::Silent,
                       Format("%1: the game looks for %2 in its own folder only, where there is "
                              "none",
                              {where, value}) +
                           Hint(": write the folder too, e.g. %1"));
        // A number for a name suggests a stage already pointed at a shuffled folder that is no
        // longer listed for this kind, so the message names the list and not just the missing
        // file.
        if (found.FolderExists && TrackNumber(Stem(found.Name)))
            return say(TStageVerdict::Silent,
                       Format("%1: %2 doesn't exist, and its folder is not listed for %3 files",
                              {where, value, ext}));
        say(TStageVerdict::Silent, Format("%1: %2 doesn't exist", {where, value}));
    }

    // Adds one row for a stage. When its file can't be read, the row keeps its default verdict and
    // flags and only gains a reason.
    void JudgeStage(const TSelectEntry& entry) {
        TStageRow row;
        row.Stage = entry.Value;
        const std::string line = Format("%1 line %2", {select_, std::to_string(entry.Line)});
        std::string path, problem;
        const std::optional<TGameText> stage = ReadGameFile(entry.Value, path, problem);
        if (!stage) {
            row.Reason =
                problem == "doesn't exist"
                    ? Format("%1 names this stage, which doesn't exist: correct it", {line})
                    : Format("can't read %1: %2", {path, problem});
            report_.Rows.push_back(std::move(row));
            return;
        }
        row.StageFile = path;
        // music holds pointers to lines owned by stage, so both have to live until the row is
        // finished.
        const TStageMusic music = StageMusic(*stage);
        // select.def may name a stage anywhere ("../../x.def"): only the
        // game's own stages are ever rewritten.
        const bool inGame = Below(canonicalRoot_, CanonicalPath(path)).has_value();
        row.CanRestore = inGame && IsPointedAtShuffle(*stage);
        if (music.BgMusic)
            row.Music = music.BgMusic->Value;
        // With sound off nothing about the music matters, so this comes before the stage's own
        // faults, and the row can't be pointed at the shuffle either.
        if (soundOff_) {
            row.Reason =
                Format("sound is off: set Sound = 1 in [Sound] of data/mugen.cfg (line %1)",
                       {std::to_string(soundOff_->Number)});
        } else if (!music.MusicSection) {
            row.Reason = Format("%1 has no [Music] section", {entry.Value}) +
                         Hint(": add one with bgmusic = %1");
        } else if (!music.BgMusic) {
            row.Reason = Format("%1 has no bgmusic line in [Music]", {entry.Value}) +
                         Hint(": add bgmusic = %1");
        } else {
            JudgeMusic(row,
                       Format("%1 line %2", {entry.Value, std::to_string(music.BgMusic->Number)}),
                       &music);
        }
        // Misbehaves has two causes, a number out of range and loop points. Only a stage without
        // any loop points counts here: "20.mp3" in a folder of 12 tracks qualifies, but not if the
        // stage also sets bgmloopend.
        const bool wrongNumber =
            row.Verdict == TStageVerdict::Misbehaves && !music.LoopStart && !music.LoopEnd;
        // Offered only when the rewrite would really work: the last test makes the new text and
        // merely asks whether there is one. It stands last so that it runs only for rows that pass
        // the cheaper tests.
        row.CanPoint = inGame && !soundOff_ && !report_.ShuffleTarget.empty() &&
                       !IsPointedAtShuffle(*stage) &&
                       (row.Verdict == TStageVerdict::Silent ||
                        row.Verdict == TStageVerdict::Fixed || wrongNumber) &&
                       PointedAtShuffle(*stage, report_.ShuffleTarget).has_value();
        report_.Rows.push_back(std::move(row));
    }

    // The music is named in the select file and not in a stage, so the row gets no stage file and
    // its flags for pointing and restoring stay at their defaults.
    void JudgeCharacterMusic(const TSelectEntry& entry) {
        TStageRow row;
        row.Stage = Format("music=%1 (%2)", {entry.Value, entry.Character});
        row.Music = entry.Value;
        const std::string where =
            Format("%1 line %2 (music=)", {select_, std::to_string(entry.Line)});
        if (soundOff_)
            row.Reason = "sound is off: set Sound = 1 in [Sound] of data/mugen.cfg";
        else
            JudgeMusic(row, where, nullptr);
        report_.Rows.push_back(std::move(row));
    }

    void JudgeEntries() {
        std::set<std::string> seen;
        for (const TSelectEntry& entry : SelectEntries(*selectText_)) {
            // Music lines skip the duplicate check below: two characters may name the same file,
            // and each line gets its own row.
            if (entry.Kind == TSelectEntry::TKind::Music) {
                JudgeCharacterMusic(entry);
                continue;
            }
            // A stage offered twice is one stage.
            std::string key;
            // Building the key from parts makes "stages/kfm.def" and "Stages\.\KFM.def" equal. The
            // "/" after each part keeps "ab", "c" apart from "a", "bc".
            for (const std::string& part : PathParts(entry.Value)) {
                AppendFoldedKey(part, key);
                key += '/';
            }
            // The first mention wins, so the row quotes the line number of that one.
            if (seen.insert(key).second)
                JudgeStage(entry);
        }
    }

    std::string gamePath_;
    // A reference and not a copy: the caller's list must outlive the checker.
    const std::vector<std::string>& folders_;
    TCaseLookup lookup_;
    TStageReport report_;
    std::optional<TGameText> cfg_;
    const TGameLine* soundOff_ = nullptr;
    std::set<std::string> playable_;
    std::string select_;
    std::vector<std::string> selectCandidates_;
    std::optional<TGameText> selectText_;
    std::vector<TListedFolder> listed_;
    std::string canonicalRoot_;
    std::map<std::string, std::string> canonical_;
};

} // namespace

std::string_view VerdictText(TStageVerdict verdict) {
    switch (verdict) {
    case TStageVerdict::Shuffled:
        return "shuffled";
    case TStageVerdict::Fixed:
        return "fixed";
    case TStageVerdict::Misbehaves:
        return "misbehaves";
    // Leaves the switch for the return after it, which also covers a value outside the
    // enumeration. With no default label, a compiler can warn when a new verdict is not handled.
    case TStageVerdict::Silent:
        break;
    }
    return "silent";
}

// 2 means that nothing could be judged, 1 that at least one row is silent or misbehaves, 0 that
// none does. A report with neither problem nor rows gives 0 as well.
int TStageReport::ExitCode() const {
    if (Problem)
        return 2;
    for (const TStageRow& row : Rows)
        if (row.Verdict == TStageVerdict::Silent || row.Verdict == TStageVerdict::Misbehaves)
            return 1;
    return 0;
}

TStageReport CheckStages(const std::string& gamePath, const std::vector<std::string>& folders) {
    // The temporary checker, and with it the reference to folders, lasts only for this expression;
    // the report is returned by value and keeps nothing of it.
    return TChecker(gamePath, folders).Run();
}

// Writes one line for each row, such as "stages/kfm.def: fixed: ...". The problem of a failed
// check is not included, so such a report gives an empty text and the caller has to show Problem
// itself.
std::string DescribeStages(const TStageReport& report) {
    std::string out;
    for (const TStageRow& row : report.Rows) {
        out += row.Stage;
        out += ": ";
        out += VerdictText(row.Verdict);
        out += ": ";
        out += row.Reason;
        out += '\n';
    }
    return out;
}

// Nothing means that the configuration couldn't be read and the kinds are unknown; an empty set
// means that it was read and names no known plugin. KindCaption depends on the difference.
std::optional<std::set<std::string>> PlayedKinds(const std::string& gamePath) {
    if (gamePath.empty())
        return std::nullopt;
    TCaseLookup lookup(GameRoot(gamePath));
    const TCaseLookup::TFound cfg = lookup.Find("data/mugen.cfg");
    if (!cfg.Exists)
        return std::nullopt;
    TResult<std::string> read = ReadWholeFile({nullptr, cfg.Path, cfg.Path}, MaxGameFileSize);
    if (!read)
        return std::nullopt;
    return PluginKindsOf(TGameText(*std::move(read)));
}

std::string KindCaption(const TKindItem& item, const std::optional<std::set<std::string>>& played) {
    std::string caption = item.Caption;
    // Marks the caption only when the kinds are known and this one is missing. With an unknown
    // configuration the caption stays plain, so no kind is wrongly called unplayable.
    if (played && !played->count(std::string(KindExtension(item.Kind).substr(1))))
        caption += " (the game plays none)";
    return caption;
}
