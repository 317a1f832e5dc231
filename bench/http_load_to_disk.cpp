// Load to Disk of a large file from a local nginx: the access library against
// `curl -o` of the same file from the same server, in one run (see
// load_to_disk.h).
#include <cstdio>
#include <string>

#include "load_to_disk.h"
#include "servers.h"

int main(int argc, char** argv) {
    loadtodisk::initialize(argc, argv);
    NginxServer nginx;
    nginx.put("large.bin", "");
    if (!loadtodisk::writeFile(nginx.siteRoot() + "/large.bin") || !nginx.start()) {
        std::fprintf(stderr, "nginx did not start: %s\n", nginx.errorLog().c_str());
        return 1;
    }
    return loadtodisk::runAndReport(nginx.url("/large.bin"), "nginx", "curl -o");
}
