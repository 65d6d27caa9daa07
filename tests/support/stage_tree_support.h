#pragma once
// A small MUGEN of the tests' own for the stage check: data/mugen.cfg, the
// motif's system.def, select.def and a stage for every verdict and reason,
// written as players' files are (UTF-8 mark, CR LF, comments, keys in odd
// case, "\" and "/", paths in another case than the disk's), and what the
// check must say of each. Standard C++ and ASCII paths only, so the core
// tests, the Linux window's and command line's tests and the Windows probes
// all build the same tree.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace stagetree {

#ifdef _WIN32
inline constexpr char kSep = '\\';
#else
inline constexpr char kSep = '/';
#endif

inline void WriteBytes(const std::string& path, std::string_view bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

inline std::string Join(const std::string& root, std::string_view relative) {
    std::string path = root;
    if (path.empty() || path.back() != kSep)
        path += kSep;
    for (const char c : relative)
        path += c == '/' ? kSep : c;
    return path;
}

// One stage of the tree: its file (as select.def names it and as it lies on
// disk), its bytes, and the verdict and a part of the reason the check gives.
struct TStage {
    const char* Named;  // in select.def
    const char* OnDisk; // from the game's folder; nullptr: no such file
    const char* Bytes;
    const char* Verdict;
    const char* Reason;
};

// In select.def's order: the check's rows come in this order.
// clang-format off
inline const TStage kStages[] = {
    {"stages/Shuffled.def", "Stages/shuffled.def",
     "\xEF\xBB\xBF[Info]\r\nname = \"Shuffled\"\r\n\r\n[Music]\r\nbgmusic = Sound\\0.MP3\r\nbgmvolume = 100\r\n",
     "shuffled", "a different one of the 4 tracks in sound each time"},
    {"music=fixed/theme.mp3 (kfm)", nullptr, "", "fixed", "select.def line 3 (music=): fixed/theme.mp3 plays every time"},
    {"stages/upper.def", "Stages/upper.def",
     "[MUSIC]\nBGMusic = sound/1.mp3 ;the second track\n", "shuffled", "of the 4 tracks in sound"},
    {"stages/own_name.def", "Stages/own_name.def",
     "[Music]\r\nbgmusic = sound/kfm.mp3\r\n", "silent", "kfm.mp3 is a track of the shuffled folder sound"},
    {"stages\\fixed.def", "Stages/fixed.def",
     "[Music]\r\n  bgmusic = fixed/theme.mp3   ; the stage's own\r\n", "fixed",
     "stages\\fixed.def line 2: fixed/theme.mp3 plays every time: point it at sound/0.mp3"},
    {"stages/blank.def", "Stages/blank.def",
     "[Music]\r\nbgmusic =   ;put your music here\r\n", "silent", "the music is blank"},
    {"stages/missing_track.def", "Stages/missing_track.def",
     "[Music]\nbgmusic = fixed/gone.mp3\n", "silent", "fixed/gone.mp3 doesn't exist"},
    {"stages/quoted.def", "Stages/quoted.def",
     "[Music]\nbgmusic = \"sound/0.mp3\"\n", "silent", "keeps the quotes"},
    {"stages/bare.def", "Stages/bare.def",
     "[Music]\nbgmusic = 0.mp3\n", "silent", "looks for 0.mp3 in its own folder only"},
    {"stages/flac.def", "Stages/flac.def",
     "[Music]\nbgmusic = music/flac/0.flac\n", "silent", "plays .flac files (MUGEN plays no flac"},
    {"stages/wav.def", "Stages/wav.def",
     "[Music]\nbgmusic = fixed/theme.wav\n", "silent", "add plugin = waveplug, plugins/waveplug.dll"},
    {"stages/loops.def", "Stages/loops.def",
     "[Music]\r\nbgmusic = music/ogg/0.ogg\r\nbgmloopstart = 441000\r\nbgmloopend = 882000\r\n",
     "misbehaves", "an ogg shorter than bgmloopstart freezes the game"},
    {"stages/too_high.def", "Stages/too_high.def",
     "[Music]\nbgmusic = sound/7.mp3\n", "misbehaves", "sound holds 4 tracks, so there is no 7.mp3"},
    {"stages/first_wins.def", "Stages/first_wins.def",
     "[Music]\nbgmusic = sound/2.mp3\nbgmusic = fixed/theme.mp3\n", "shuffled", "of the 4 tracks in sound"},
    {"stages/commented.def", "Stages/commented.def",
     "[Music]\r\n;bgmusic = sound/0.mp3\r\n;bgmusic = <your music here>\r\nbgmvolume = 100\r\n",
     "silent", "has no bgmusic line in [Music]: add bgmusic = sound/0.mp3"},
    {"stages/no_music.def", "Stages/no_music.def",
     "[Info]\nname = \"No music\"\n[BG 0]\nspriteno = 0, 0\n", "silent",
     "has no [Music] section: add one with bgmusic = sound/0.mp3"},
    {"stages/unlisted.def", "Stages/unlisted.def",
     "[Music]\nbgmusic = fixed/0.mp3\n", "silent", "its folder is not listed for mp3 files"},
    {"stages/gone.def", nullptr, "", "silent", "names this stage, which doesn't exist"},
    {"Stages/Extra.def", "Stages/extra.def",
     "[Music]\nbgmusic = music\\ogg\\1.ogg ; ExtraStages, backslashes\n", "shuffled", "of the 2 tracks in Music/Ogg"},
};
// clang-format on

inline constexpr const char* kSelect =
    "\xEF\xBB\xBF; Characters: char, stage, options\r\n"
    "[Characters]\r\n"
    "kfm, stages/Shuffled.def, music=fixed/theme.mp3, order=1\r\n"
    "randomselect\r\n"
    "kfm, stages/upper.def ;comment\r\n"
    "kfm, stages/own_name.def, includestage=0\r\n"
    "kfm, stages\\fixed.def\r\n"
    "kfm, stages/blank.def\r\n"
    "kfm, stages/missing_track.def\r\n"
    "kfm, stages/quoted.def\r\n"
    "kfm, stages/bare.def\r\n"
    "kfm, stages/flac.def\r\n"
    "kfm, stages/wav.def\r\n"
    "kfm, stages/loops.def\r\n"
    "kfm, stages/too_high.def\r\n"
    "kfm, stages/first_wins.def\r\n"
    "kfm, stages/commented.def\r\n"
    "kfm, stages/no_music.def\r\n"
    "kfm, stages/unlisted.def\r\n"
    "kfm, random\r\n"
    "kfm, STAGES/shuffled.def\r\n"
    "kfm, stages/gone.def\r\n"
    "\r\n"
    "[ExtraStages]\r\n"
    ";stages/never.def\r\n"
    "Stages/Extra.def\r\n"
    "\r\n"
    "[Options]\r\n"
    "arcade.maxmatches = 6,1,1,0,0,0,0,0,0,0\r\n";

inline constexpr const char* kConfig = "\xEF\xBB\xBF[Options]\r\n"
                                       "Motif = data/system.def ;the motif\r\n"
                                       "\r\n"
                                       "[Sound]\r\n"
                                       "Sound = 1\r\n"
                                       "\r\n"
                                       "[Music]\r\n"
                                       "plugin = mpg123, plugins/mpg123.dll\r\n"
                                       ";plugin = waveplug, plugins/waveplug.dll\r\n"
                                       "plugin = vorbisplug, plugins/vorbisplug.dll\r\n";

// Builds the game below root (an existing folder): the game's program is
// root/mugen.exe. Returns the folder entries to list, as Setting.dat holds
// them: sound (mp3), Music/Ogg/*.ogg, Music/Flac/*.flac.
inline std::vector<std::string> MakeGameTree(const std::string& root,
                                             const char* config = kConfig) {
    for (const char* folder : {"data", "Stages", "sound", "Music/Ogg", "Music/Flac", "fixed"}) {
        std::error_code error;
        std::filesystem::create_directories(Join(root, folder), error);
    }
    WriteBytes(Join(root, "mugen.exe"), "MZ");
    WriteBytes(Join(root, "data/mugen.cfg"), config);
    WriteBytes(Join(root, "data/system.def"),
               "[Info]\r\nname = \"Test\"\r\n\r\n[Files]\r\nselect = select.def  ;in data/\r\n");
    WriteBytes(Join(root, "data/select.def"), kSelect);
    for (const char* track : {"a.mp3", "b.mp3", "c.mp3", "kfm.mp3"})
        WriteBytes(Join(root, std::string("sound/") + track), "ID3 track");
    for (const char* track : {"x.ogg", "y.ogg"})
        WriteBytes(Join(root, std::string("Music/Ogg/") + track), "OggS");
    WriteBytes(Join(root, "Music/Flac/z.flac"), "fLaC");
    WriteBytes(Join(root, "fixed/theme.mp3"), "ID3 theme");
    WriteBytes(Join(root, "fixed/theme.wav"), "RIFF");
    for (const TStage& stage : kStages)
        if (stage.OnDisk)
            WriteBytes(Join(root, stage.OnDisk), stage.Bytes);
    return {Join(root, "sound"), Join(root, "Music/Ogg") + kSep + "*.ogg",
            Join(root, "Music/Flac") + kSep + "*.flac"};
}

} // namespace stagetree
