/*
 * Fills the conversion table with the built-in converters, the front end's image converters and
 * the viewers configured under [Viewers], and releases the library's tables at exit. HTFormatInit
 * reads the image converters once, so HTSetImageConverters has to be called before it.
 */
#include "library/htinit.h"

#include <cstring>

#include "library/htaccess.h"
#include "library/htanchor.h"
#include "library/htfile.h"
#include "library/htformat.h"
#include "library/hthooks.h"
#include "library/htmime.h"
#include "library/html.h"
#include "library/htupcall.h"
#include "library/winutils.h"
#include "platform/kernel/format.h"
#include "platform/kernel/profile.h"

// The converters' default makes no stream, so a load of that type cannot
// convert; a default converter is not registered.
static HTStream* noImageStream(HTPresentation*, HTParentAnchor*, HTStream*) {
    return nullptr;
}

// noImageStream doubles as the mark of an unset member: HTFormatInit compares against it to decide
// whether to register a row.
static HTImageConverters imageConverters = {noImageStream, noImageStream};

const HTImageConverters& HTGetImageConverters() {
    return imageConverters;
}

static_assert(HTHookCount<HTImageConverters>() == 2,
              "a new converter needs its default in imageConverters and its row in HTFormatInit");

void HTSetImageConverters(const HTImageConverters& set) {
    HTMergeHooks(imageConverters, set);
}

// The audio rows play through whatever stream the front end installed.
static HTStream* audioConverter(HTPresentation* pres, HTParentAnchor* anchor, HTStream* sink) {
    // The hook is looked up at each call, so the front end may install its audio stream after the
    // rows are registered.
    return HTGetUpcalls().audioStream(pres, anchor, sink);
}

// The key buffer fits the longest int: 4 letters, 11 characters and the terminator make 16.
int HTViewerType(int n, char (&type)[64]) {
    char key[16];
    wsprintf(key, "TYPE%d", n);
    GetPrivateProfileString("Viewers", key, "", type, sizeof type, kIniFile);
    return *type != '\0';
}

void HTFormatInit() {
    HTSetConversion("www/mime", "*", HTMIMEConvert, 1.0f, 0.0f, 0.0f);
    if (imageConverters.gif != noImageStream)
        HTSetConversion("image/gif", HT_INLINE_IMAGE, imageConverters.gif, 0.5f, 0.0f, 0.0f);
    if (imageConverters.xbm != noImageStream)
        HTSetConversion("image/x-xbitmap", HT_INLINE_IMAGE, imageConverters.xbm, 0.5f, 0.0f, 0.0f);
    HTSetConversion("audio/basic", "www/present", audioConverter, 1.0f, 0.0f, 0.0f);
    HTSetConversion("audio/x-aiff", "www/present", audioConverter, 1.0f, 0.0f, 0.0f);
    HTSetConversion("text/html", "text/x-c", HTMLToC, 0.5f, 0.0f, 0.0f);
    HTSetConversion("text/html", "text/plain", HTMLToPlain, 0.5f, 0.0f, 0.0f);
    HTSetConversion("text/html", "www/present", HTMLPresent, 1.0f, 0.0f, 0.0f);
    HTSetConversion("text/plain", "text/html", HTPlainToHTML, 1.0f, 0.0f, 0.0f);
    HTSetConversion("text/plain", "www/present", HTPlainPresent, 1.0f, 0.0f, 0.0f);
    // The numbers must run on from 0 without a gap: with TYPE0, TYPE1 and TYPE3 set, the loop
    // stops at TYPE2 and TYPE3 is not read.
    for (int n = 0;; ++n) {
        char type[64];
        if (!HTViewerType(n, type))
            break;
        // A command is never cut short and run: one that does not fit is left out.
        char command[1024];
        DWORD len = GetPrivateProfileString("Viewers", type, "", command, sizeof command, kIniFile);
        // A cut value returns the buffer size less one, here 1023. A command of exactly that
        // length looks the same and is left out too.
        if (len >= sizeof command - 1) {
            TraceOutput("HTInit: viewer command for %ls is too long, not used.\r\n", type);
            continue;
        }
        // A type listed without a command gets this default, where "%ls" stands for the file name.
        if (!*command)
            std::strcpy(command, "mplayer %ls");
        HTSetPresentation(type, command, 1.0f, 3.0f, 0.0f);
    }
}

void libhtxMemoryCleanup() {
    HTAnchor_cleanup();
    HTFormatCleanup();
    HTFileCleanup();
    HTAccessCleanup();
    HTML_destroy_styles();
    HTDeleteDefaultTempFiles();
}
