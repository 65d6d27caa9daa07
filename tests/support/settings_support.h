#pragma once
// Another process that holds an exclusive whole-file lock (flock) on a file
// until the holder ends.
#include "test_support.h"

#include <QProcess>
#include <QString>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace test {

class LockHolder {
  public:
    explicit LockHolder(const std::string& path) {
        // --no-fork: the lock stays with this one process, which we end.
        process_.start(QStringLiteral("flock"),
                       {QStringLiteral("--no-fork"), QStringLiteral("--exclusive"),
                        QString::fromStdString(path), QStringLiteral("sleep"),
                        QStringLiteral("600")});
        EXPECT_TRUE(process_.waitForStarted(10000));
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_TRUE(WaitFor([&] {
            if (flock(fd, LOCK_SH | LOCK_NB) != 0)
                return true;
            flock(fd, LOCK_UN); // not taken yet: don't stand in its way
            return false;
        })) << "the lock was never taken";
        close(fd);
    }
    ~LockHolder() {
        process_.kill();
        process_.waitForFinished(10000);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

  private:
    QProcess process_;
};

} // namespace test
