#include "library/htfwrite.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "library/htaccess.h"
#include "library/htalert.h"
#include "library/htfile.h"
#include "library/htstring.h"
#include "library/htupcall.h"
#include "library/winutils.h"
#include "platform/kernel/ascii.h"
#include "platform/kernel/files.h"
#include "platform/kernel/tempfile.h"

namespace {

struct FileWriter : _HTStream {
    int fp;
    char* end_command;
    char* remove_command;
    // Set by the first write that fails; nothing more is written.
    int failed;
};

FileWriter* self(HTStream* me) {
    return static_cast<FileWriter*>(me);
}

// A write that fails (disk full, file-size limit) ends the load as a failed
// one: the data could not be kept, so reading more of it is pointless.
void writeFailed(FileWriter* w) {
    if (w->failed)
        return;
    w->failed = 1;
    TraceOutput("HTFWriter: Write error, the transfer is stopped.\r\n");
    HTCancelTransfer();
}

void fwPutCharacter(HTStream* me, int c) {
    FileWriter* w = self(me);
    char byte = static_cast<char>(c);
    if (!w->failed && _lwrite(w->fp, &byte, 1) != 1)
        writeFailed(w);
}

void fwPutBlock(HTStream* me, const char* p, int n) {
    FileWriter* w = self(me);
    if (n > 0 && !w->failed && _lwrite(w->fp, p, static_cast<UINT>(n)) != static_cast<UINT>(n))
        writeFailed(w);
}

void fwPutString(HTStream* me, const char* s) {
    fwPutBlock(me, s, s ? static_cast<int>(std::strlen(s)) : 0);
}

void fwEndDocument(HTStream* me) {
    _lflush(self(me)->fp);
}

void fwFree(HTStream* me) {
    FileWriter* w = self(me);
    _lflush(w->fp);
    if (w->end_command) {
        _lclose(w->fp);
        // A viewer is not started on data that could not all be kept, nor
        // on a transfer the user left.
        if (!w->failed && !HTTransferCancelled()) {
            HTProgress(w->end_command);
            ExecuteCommand(w->end_command);
        }
        WinFree(w->end_command);
        if (w->remove_command) {
            ExecuteCommand(w->remove_command);
            WinFree(w->remove_command);
        }
    }
    WinFree(w);
}

const HTStreamClass HTFWriter = {"FileWriter",   fwFree,      fwEndDocument,
                                 fwPutCharacter, fwPutString, fwPutBlock};

// A temporary file name keeps only letters, digits, '.', '_' and '-', and
// never begins with '.' or '-'.
std::string safeName(const char* munged) {
    std::string name;
    for (const char* p = munged; p && *p; ++p) {
        char c = *p;
        bool ok = isAsciiAlnum(c) || c == '.' || c == '_' || c == '-';
        if (ok && !(name.empty() && (c == '.' || c == '-')))
            name += c;
    }
    return name;
}

// Replaces the extension, from the first '.', by `suffix`.
std::string withSuffix(std::string name, const char* suffix) {
    std::size_t dot = name.find('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name + suffix;
}

// The viewer's command with each "%ls" replaced by the file name; a name with
// blanks is quoted, so that it stays one argument.
std::string viewerCommand(const char* command, const std::string& file) {
    std::string name = file.find(' ') != std::string::npos ? "\"" + file + "\"" : file;
    std::string out;
    for (const char* p = command ? command : ""; *p;) {
        if (std::strncmp(p, "%ls", 3) == 0) {
            out += name;
            p += 3;
        } else {
            out += *p++;
        }
    }
    return out;
}

} // namespace

HTStream* HTFWriter_new(int fp) {
    if (fp <= 0)
        return nullptr;
    auto* w = static_cast<FileWriter*>(WinMalloc(sizeof(FileWriter), "htfwrite", __LINE__));
    if (!w) {
        TraceOutOfMemory("htfwrite", "HTFWriter_new");
        return nullptr;
    }
    w->isa = &HTFWriter;
    w->fp = fp;
    w->end_command = nullptr;
    w->remove_command = nullptr;
    w->failed = 0;
    return w;
}

HTStream* HTSaveAndExecute(HTPresentation* pres, HTParentAnchor* anchor, HTStream*) {
    auto* w = static_cast<FileWriter*>(WinMalloc(sizeof(FileWriter), "htfwrite", __LINE__));
    if (!w) {
        TraceOutOfMemory("htfwrite", "Save and execute");
        return nullptr;
    }
    w->isa = &HTFWriter;
    w->end_command = nullptr;
    w->remove_command = nullptr;
    w->failed = 0;
    const char* suffix = HTFileSuffix(pres->rep);

    std::string dir = platform::PrivateTempDirectory();
    char munged[256] = "";
    char* address = HTAnchor_address(anchor);
    HTGetUpcalls().mungeName(address, munged, sizeof munged);
    WinFree(address);
    std::string base = safeName(munged);

    // The file is made new in the private folder; an existing one is never
    // replaced: a fresh unique name is taken instead.
    std::string path;
    int fp = HFILE_ERROR;
    if (!dir.empty() && !base.empty()) {
        path = dir + "/" + withSuffix(base, suffix);
        fp = platform::CreateNewFile(path.c_str());
    }
    for (int attempt = 0; fp == HFILE_ERROR && !dir.empty() && attempt < 8; ++attempt) {
        char unique[256];
        if (!GetTempFileName(0, "wvlt", 0, unique))
            break;
        std::remove(unique);
        std::string name = std::strrchr(unique, '/') + 1;
        path = dir + "/" + withSuffix(name, suffix);
        fp = platform::CreateNewFile(path.c_str());
    }
    if (fp == HFILE_ERROR) {
        HTAlert("Can't open temporary file!");
        WinFree(w);
        return nullptr;
    }
    w->fp = fp;
    HTGetUpcalls().addTempFile(path.c_str());

    std::string command = viewerCommand(pres->command, path);
    w->end_command =
        static_cast<char*>(WinMalloc(static_cast<DWORD>(command.size() + 1), "htfwrite", __LINE__));
    if (!w->end_command) {
        TraceOutOfMemory("htfwrite", "SaveAndExecute");
        _lclose(fp);
        WinFree(w);
        return nullptr;
    }
    std::memcpy(w->end_command, command.c_str(), command.size() + 1);
    return w;
}
