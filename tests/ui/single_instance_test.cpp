/*
 * Checks the lock that lets one running copy own a program folder. It is refused to a second
 * holder, freed when its holder is destroyed, and taken over when the process named in it has
 * ended. The last test puts a refused claim through the start-up path, where the user sees one
 * warning and the folder stays untouched.
 */
#include "app/ui/single_instance.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QSysInfo>
#include <filesystem>

#include "app/ui/tessarin_session.h"
#include "support/support.h"
#include "ui/program_rig.h"

namespace tessarin {
namespace {

TEST(SingleInstance, OneHolderPerProgramFolderAndADeadHoldersLockIsTakenOver) {
    test::TempDir a, b;
    const QString folderA = QString::fromStdString(a.str());
    {
        // Leaving this scope destroys the holders, and that alone frees folderA for afterRelease;
        // nothing calls a release.
        SingleInstance first(folderA);
        ASSERT_TRUE(first.acquire());
        SingleInstance second(folderA + "/");  // the same folder written differently
        EXPECT_EQ(second.lockPath(), first.lockPath());
        EXPECT_FALSE(second.acquire());
        SingleInstance other(QString::fromStdString(b.str()));
        EXPECT_TRUE(other.acquire());
    }
    SingleInstance afterRelease(folderA);
    EXPECT_TRUE(afterRelease.acquire());

    // A lock left by a process that has ended.
    const QString path = SingleInstance::lockPathFor(QString::fromStdString(b.str()) + "/x");
    // The child exits at once and waitpid reaps it, leaving a pid that belonged to a real process
    // which has ended.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::number(child) + "\ntessarin\n" + QSysInfo::machineHostName().toUtf8() +
                "\n");
    }
    SingleInstance taker(QString::fromStdString(b.str()) + "/x");
    EXPECT_TRUE(taker.acquire());
}

TEST(SingleInstance, ASecondStartIsToldTheProgramRunsAndCreatesNothing) {
    test::TempDir home;
    const QString folder = QString::fromStdString(home.str());
    SingleInstance running(folder);
    ASSERT_TRUE(running.acquire());
    test::ScriptedShellPrompts prompts;
    SingleInstance second(folder);
    EXPECT_FALSE(claimSingleInstance(second, prompts));
    EXPECT_EQ(prompts.shown, std::vector<std::string>{"Warning: Application is already running!"});
    // This holds while running still has its lock, so the lock file must lie outside the program
    // folder.
    EXPECT_TRUE(std::filesystem::is_empty(home.path()));
}

}  // namespace
}  // namespace tessarin
