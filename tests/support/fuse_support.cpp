/*
 * Mounts one temporary folder over another through FUSE and tells from device numbers whether the
 * mount is there. Both folders are made under FastBase(), so they share a device until a mount
 * gives the point one of its own. The constructor and Remount() go through Mount(), which leaves
 * mounted_ false when no mount appears, and Unmount() does nothing unless it is true.
 */
#include "fuse_support.h"

#include "rotation_support.h"
#include "test_support.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace test {
namespace {
dev_t DeviceOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_dev : 0;
}
} // namespace

FuseMount::FuseMount(Kind kind, std::string options)
    : kind_(kind), options_(std::move(options)), source_(FastBase()), point_(FastBase()) {
    Mount();
}

FuseMount::~FuseMount() {
    Unmount();
}

bool FuseMount::Remount() {
    Unmount();
    Mount();
    return mounted_;
}

void FuseMount::Mount() {
    if (access("/dev/fuse", R_OK | W_OK) != 0)
        return;
    const std::string command =
        kind_ == Kind::Bindfs
            ? "bindfs " + test::Quoted(source_.Path()) + " " + test::Quoted(point_.Path()) +
                  " >/dev/null 2>&1"
            : "setsid /usr/bin/python3 " + test::Quoted(VINTOREL_FUSE_PASSTHROUGH) + " " +
                  test::Quoted(source_.Path()) + " " + test::Quoted(point_.Path()) + " " +
                  options_ + " >/dev/null 2>&1 &";
    // The passthrough is started in the background, so status 0 doesn't mean it has mounted; the
    // poll below finds that out.
    if (std::system(command.c_str()) != 0)
        return;
    const dev_t below = DeviceOf(source_.Path());
    mounted_ =
        test::PollFor([&] { return DeviceOf(point_.Path()) != below; }, std::chrono::seconds(20)) &&
        DeviceOf(point_.Path()) != DeviceOf(source_.Path() + "/..");
}

void FuseMount::Unmount() {
    if (!mounted_)
        return;
    mounted_ = false;
    const std::string point = test::Quoted(point_.Path());
    (void)!std::system(("umount " + point + " 2>/dev/null || umount -l " + point).c_str());
    // Without this wait, Remount()'s next poll could take the old mount's device for the new one.
    test::PollFor([&] { return DeviceOf(point_.Path()) == DeviceOf(source_.Path()); },
                  std::chrono::seconds(10));
}

} // namespace test
