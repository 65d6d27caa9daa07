#pragma once
// Tells when another process lets go of files it held open: the game holds
// a stage's music for a whole match, and a folder stepped meanwhile had to
// leave that track's name; the moment the match is over the folder can be
// stepped again, so that the next match finds a fresh track. Linux: close
// events on the folder (inotify), each confirmed by the open-file check, so
// nothing runs between events. Windows has no such event: a held file is
// looked at about once a second, in a way that changes nothing while it is
// open (an open for delete, refused while the game holds it).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TReleaseWatchState;

class TReleaseWatch {
  public:
    TReleaseWatch();
    ~TReleaseWatch();
    TReleaseWatch(const TReleaseWatch&) = delete;
    TReleaseWatch& operator=(const TReleaseWatch&) = delete;

    // Watches the folder at folderPath for entry (a key of the caller's, a
    // folder entry), in place of what was watched for it, right after a
    // step of it: held names the files that another process held through
    // that step, and the game may open any number of the rotation, the
    // names "0" + extension to (count - 1) + extension. A held file that is
    // let go is released; so is a number that was held open a while (a
    // match: a second at least, where a file manager's or an indexer's read
    // takes a moment) and is let go. On Windows, where there are no events,
    // the held files and the first number are looked at. No held names and
    // a count of 0: entry is no longer watched.
    void Watch(const std::string& entry, const std::string& folderPath,
               const std::vector<std::string>& held, const std::string& extension, int count);
    void Clear();
    bool Empty() const;

    // What to wait on for events: the inotify descriptor on Linux, readable
    // when something may have been let go; -1 where there is none (Windows,
    // or a Linux without inotify), and the watch is looked at instead every
    // PollMilliseconds (0 while nothing is watched or events serve).
    std::intptr_t Handle() const;
    std::uint32_t PollMilliseconds() const;

    // The entries one of whose files is no longer held by anyone, each once:
    // they are no longer watched. Reads what events there are without
    // waiting.
    std::vector<std::string> TakeReleased();

  private:
    std::unique_ptr<TReleaseWatchState> state_;
};
