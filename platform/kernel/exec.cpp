/*
 * Finds a program, starts it detached from the caller and reports whether the start worked.
 * WinExec splits the command line, resolves the first argument to a path, forks twice and reads
 * the outcome from a pipe. It returns as soon as the exec has succeeded or failed and does not
 * wait for the program itself to end.
 */
#include "platform/kernel/exec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/kernel/ascii.h"
#include "platform/kernel/paths.h"

namespace {

bool isFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The program's path, or a failure code when it cannot be found.
UINT locate(const std::string& program, std::string& path) {
    // A name with a slash is used as given, without a PATH search. When "/tools/x" is missing, the
    // folder "/tools" decides between the two failure codes; for "/x" the folder part is empty, so
    // the answer is EXEC_NOT_FOUND.
    if (program.find('/') != std::string::npos) {
        path = program;
        if (isFile(path))
            return EXEC_STARTED;
        std::string dir = path.substr(0, path.rfind('/'));
        struct stat st;
        if (!dir.empty() && (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
            return EXEC_PATH_NOT_FOUND;
        return EXEC_NOT_FOUND;
    }
    const char* env = std::getenv("PATH");
    std::string dirs = env ? env : "/usr/bin:/bin";
    std::size_t start = 0;
    // The <= lets an empty last element count: with "/bin:" the final round starts at 5, the
    // string's length, and looks in the current folder. The step past the end then stops the loop.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
        if (isFile(candidate)) {
            path = candidate;
            return EXEC_STARTED;
        }
        start = end + 1;
    }
    return EXEC_NOT_FOUND;
}

// The file was found before the fork, so ENOENT here means that it has gone since or that a
// script's interpreter is missing.
UINT codeForErrno(int err) {
    switch (err) {
    case ENOENT:
        return EXEC_NOT_FOUND;
    case ENOTDIR:
        return EXEC_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
        return EXEC_NOT_EXECUTABLE;
    case ENOEXEC:
        return EXEC_INVALID_FORMAT;
    case ENOMEM:
        return EXEC_OUT_OF_MEMORY;
    default:
        return EXEC_START_FAILED;
    }
}

} // namespace

UINT WinExec(LPCSTR commandLine, UINT) {
    std::vector<std::string> args = platform::SplitCommandLine(commandLine);
    if (args.empty())
        return EXEC_NOT_FOUND;
    std::string path;
    UINT found = locate(args[0], path);
    if (found < 32)
        return found;
    if (access(path.c_str(), X_OK) != 0)
        return EXEC_NOT_EXECUTABLE;

    // These pointers reach into the strings of args, so args must stay unchanged until the exec.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // The child starts the program in a grandchild and leaves at once, so the
    // program never waits to be reaped by us. A failed exec reports its errno
    // through the pipe, which closes unread when the exec succeeds.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return EXEC_OUT_OF_MEMORY;
    pid_t child = fork();
    if (child < 0) {
        close(report[0]);
        close(report[1]);
        return EXEC_OUT_OF_MEMORY;
    }
    if (child == 0) {
        close(report[0]);
        pid_t grandchild = fork();
        if (grandchild == 0) {
            setsid();
            execv(path.c_str(), argv.data());
            int err = errno;
            ssize_t ignored = write(report[1], &err, sizeof err);
            (void)ignored;
            // _exit skips the exit handlers and stdio buffers copied from the parent, which must
            // not run or be flushed a second time.
            _exit(127);
        }
        if (grandchild < 0) {
            int err = ENOMEM;
            ssize_t ignored = write(report[1], &err, sizeof err);
            (void)ignored;
        }
        _exit(0);
    }
    // The parent's own write end has to go first, or the read below would never see the end of the
    // pipe.
    close(report[1]);
    int status;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int err = 0;
    ssize_t n;
    // Blocks until the exec settles matters: 0 bytes means that close-on-exec shut the pipe, a
    // whole int is the errno of the failure.
    do
        n = read(report[0], &err, sizeof err);
    while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n == static_cast<ssize_t>(sizeof err))
        return codeForErrno(err);
    return EXEC_STARTED;
}

namespace platform {

// Quotes are dropped and may open or close inside an argument: a "b c"d gives two arguments, a and
// b cd. A pair of quotes alone gives an empty argument, and an unclosed quote runs to the end of
// the line. There is no escape character.
std::vector<std::string> SplitCommandLine(const char* commandLine) {
    std::vector<std::string> args;
    if (!commandLine)
        return args;
    const char* p = commandLine;
    for (;;) {
        while (isSpaceOrTab(*p))
            ++p;
        if (!*p)
            break;
        std::string arg;
        bool quoted = false;
        while (*p && (quoted || !isSpaceOrTab(*p))) {
            if (*p == '"')
                quoted = !quoted;
            else
                arg += *p;
            ++p;
        }
        args.push_back(std::move(arg));
    }
    return args;
}

} // namespace platform
