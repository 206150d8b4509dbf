/*
 * Replaces the running program with another one and, in the program that follows, collects the
 * children left behind. An exec keeps the process id, so children of the old image remain children
 * of the new one, which knows nothing of them. The two halves therefore run in different images:
 * replace() last in the old, reapChildrenOfEarlierImages() early in the new.
 */
#include "platform/linux/proc/exec_process_image.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace velto {
namespace {

// Marks every open descriptor above standard error close-on-exec.
void closeOnExecAbove2() {
    DIR* directory = opendir("/proc/self/fd");
    if (!directory)
        return;
    const int own = dirfd(directory);
    while (const dirent* entry = readdir(directory)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Skips "." and "..", the standard streams, and the descriptor of this listing, which
        // closedir ends below.
        if (*end != '\0' || end == entry->d_name || fd <= 2 || fd == own)
            continue;
        // Marking instead of closing leaves every descriptor usable if execv fails and this image
        // carries on.
        const int flags = fcntl(static_cast<int>(fd), F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC))
            fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
    }
    closedir(directory);
}

} // namespace

int ExecProcessImage::replace(const QString& path, const QStringList& arguments) {
    const std::string file = QFile::encodeName(path).toStdString();
    std::vector<std::string> strings;
    for (const QString& argument : arguments)
        strings.push_back(QFile::encodeName(argument).toStdString());
    // These pointers lead into `strings`, which must not change until execv has run.
    std::vector<char*> argv;
    for (std::string& argument : strings)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    closeOnExecAbove2();
    std::fflush(nullptr);
    execv(file.c_str(), argv.data());
    // Reached only when execv failed.
    return errno;
}

void reapChildrenOfEarlierImages() {
    // Every child of a process that has just been replaced is a child of its one remaining thread.
    QFile list(QStringLiteral("/proc/self/task/%1/children").arg(::getpid()));
    if (!list.open(QIODevice::ReadOnly))
        return;
    std::vector<pid_t> children;
    for (const QByteArray& field : list.readAll().split(' ')) {
        bool ok = false;
        // A trailing space leaves an empty last field, which fails to parse and is skipped.
        const int pid = field.trimmed().toInt(&ok);
        if (ok && pid > 0)
            children.push_back(pid);
    }
    if (children.empty())
        return;
    // Waits for the listed ids only; waitpid(-1) could take the exit status of children this image
    // starts later.
    std::thread([children] {
        for (const pid_t child : children) {
            while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }).detach();
}

} // namespace velto
