#!/usr/bin/python3
# A FUSE mount of SOURCE at MOUNTPOINT that passes every call through, as
# sshfs and many small FUSE file systems do: without use_ino, so the inode
# numbers are the kernel's own node numbers (a renamed or linked name gets a
# new one, and the listing gives none), and without a rename that refuses
# to replace, so renames that must not replace are made of a link and an
# unlink. Runs in the foreground until unmounted.
#
# Options make it act as other kinds of file system:
#   --ino=real      the inode numbers of the file system below (stable ones)
#   --ino=mount     stable within a mount, new at every mount (FAT, exFAT)
#   --no-links      hard links refused (EPERM), as FAT and exFAT do
#   --time-step=N   times to N seconds (1: sshfs; 2: FAT)
#
# Usage: fuse_passthrough.py SOURCE MOUNTPOINT [OPTION...]
import errno
import os
import random
import sys

from fusepy import FUSE, FuseOSError, Operations


class Passthrough(Operations):
    def __init__(self, root, ino="kernel", links=True, time_step=0):
        self.root = os.path.realpath(root)
        self.ino = ino
        self.links = links
        self.time_step = time_step
        # Numbers of this mount alone: a salt of its own.
        self.salt = random.getrandbits(40) << 20

    def _full(self, path):
        return os.path.join(self.root, path.lstrip("/"))

    def _call(self, f, *args):
        try:
            return f(*args)
        except OSError as e:
            raise FuseOSError(e.errno or errno.EIO)

    def access(self, path, mode):
        if not os.access(self._full(path), mode):
            raise FuseOSError(errno.EACCES)

    def chmod(self, path, mode):
        return self._call(os.chmod, self._full(path), mode)

    def chown(self, path, uid, gid):
        return self._call(os.chown, self._full(path), uid, gid)

    def getattr(self, path, fh=None):
        st = self._call(os.lstat, self._full(path))
        keys = ("st_mode", "st_nlink", "st_uid", "st_gid", "st_size", "st_atime",
                "st_mtime", "st_ctime")
        attrs = {k: getattr(st, k) for k in keys}
        # Whole nanoseconds, as the file system below has them.
        for k in ("st_atime", "st_mtime", "st_ctime"):
            ns = getattr(st, k + "_ns")
            if self.time_step:
                step = self.time_step * 1000000000
                ns -= ns % step
            attrs[k] = ns / 1e9
        if self.ino == "real":
            attrs["st_ino"] = st.st_ino
        elif self.ino == "mount":
            attrs["st_ino"] = self.salt ^ st.st_ino
        return attrs

    def readdir(self, path, fh):
        return [".", ".."] + self._call(os.listdir, self._full(path))

    def readlink(self, path):
        return self._call(os.readlink, self._full(path))

    def mknod(self, path, mode, dev):
        return self._call(os.mknod, self._full(path), mode, dev)

    def rmdir(self, path):
        return self._call(os.rmdir, self._full(path))

    def mkdir(self, path, mode):
        return self._call(os.mkdir, self._full(path), mode)

    def statfs(self, path):
        st = self._call(os.statvfs, self._full(path))
        keys = ("f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail", "f_ffree",
                "f_files", "f_flag", "f_frsize", "f_namemax")
        return {k: getattr(st, k) for k in keys}

    def unlink(self, path):
        return self._call(os.unlink, self._full(path))

    def symlink(self, name, target):
        return self._call(os.symlink, target, self._full(name))

    def rename(self, old, new):
        return self._call(os.rename, self._full(old), self._full(new))

    def link(self, target, name):
        if not self.links:
            raise FuseOSError(errno.EPERM)
        return self._call(os.link, self._full(name), self._full(target))

    def utimens(self, path, times=None):
        if times is None:
            return self._call(os.utime, self._full(path))
        return self._call(lambda p: os.utime(p, ns=(int(times[0] * 1e9), int(times[1] * 1e9))),
                          self._full(path))

    def open(self, path, flags):
        return self._call(os.open, self._full(path), flags)

    def create(self, path, mode, fi=None):
        return self._call(os.open, self._full(path), os.O_WRONLY | os.O_CREAT | os.O_TRUNC,
                          mode)

    def read(self, path, length, offset, fh):
        return self._call(os.pread, fh, length, offset)

    def write(self, path, buf, offset, fh):
        return self._call(os.pwrite, fh, buf, offset)

    def truncate(self, path, length, fh=None):
        with open(self._full(path), "r+") as f:
            f.truncate(length)

    def flush(self, path, fh):
        return 0

    def release(self, path, fh):
        return self._call(os.close, fh)

    def fsync(self, path, fdatasync, fh):
        return self._call(os.fsync, fh)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit("usage: fuse_passthrough.py SOURCE MOUNTPOINT [--ino=real|mount] "
                 "[--no-links] [--time-step=N]")
    options = {}
    for arg in sys.argv[3:]:
        if arg.startswith("--ino="):
            options["ino"] = arg[len("--ino="):]
        elif arg == "--no-links":
            options["links"] = False
        elif arg.startswith("--time-step="):
            options["time_step"] = int(arg[len("--time-step="):])
        else:
            sys.exit("unknown option " + arg)
    FUSE(Passthrough(sys.argv[1], **options), sys.argv[2], foreground=True, nothreads=True,
         use_ino=options.get("ino", "kernel") != "kernel")
