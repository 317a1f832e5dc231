// Load to Disk of a large file from a local FTP server (the system's
// pyftpdlib, anonymous login): the access library in active mode against
// `curl -o ftp://...` of the same file from the same server (passive mode),
// in one run (see load_to_disk.h).
#include <cstdio>
#include <filesystem>
#include <string>

#include "load_to_disk.h"
#include "servers.h"

int main(int argc, char** argv) {
    loadtodisk::initialize(argc, argv);
    FtpServer ftp;
    std::filesystem::create_directories(ftp.anonymousRoot());
    if (!loadtodisk::writeFile(ftp.anonymousRoot() + "/large.bin") || !ftp.start()) {
        std::fprintf(stderr, "the FTP server did not start\n");
        return 1;
    }
    return loadtodisk::runAndReport(ftp.url("/large.bin"), "pyftpdlib", "curl -o ftp://");
}
