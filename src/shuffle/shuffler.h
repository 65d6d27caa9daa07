#pragma once
// What a run of the shuffle is made of, made once and together: the listing
// every folder is read through, the record of former names (kept in the
// user's state folder), and the session that steps the listed folders.
#include "platform/file_list.h"
#include "platform/release_watch.h"
#include "shuffle/former_names.h"
#include "shuffle/session.h"

#include <functional>
#include <string>

class TShuffler {
  public:
    TShuffler() = default;
    TShuffler(const TShuffler&) = delete;
    TShuffler& operator=(const TShuffler&) = delete;

    using TCount = TShuffleSession::TCount;
    using TFolderAt = TShuffleSession::TFolderAt;
    // Gets each remark of the record (TFormerNames::TakeNotices) once.
    using TNotice = std::function<void(const std::string& text)>;

    // TShuffleSession's Tick and StepReleased; then the record's remarks
    // since the last call go to notice, whether the step raised or not.
    void Tick(const TCount& count, const TFolderAt& folder, const TTickPolicy& policy,
              const TNotice& notice);
    void StepReleased(const TCount& count, const TFolderAt& folder, const TTickPolicy& policy,
                      const TNotice& notice);

    const TReleaseWatch& ReleaseWatch() const { return session_.ReleaseWatch(); }
    void StopWatching() { session_.StopWatching(); }

    // The record the steps write to, which a restore reads.
    TFormerNames& Names() { return names_; }

  private:
    void PassNotices(const TNotice& notice);

    TFileListBox listing_;
    TFormerNames names_;
    TShuffleSession session_{listing_, names_};
};
