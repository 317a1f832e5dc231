// Calls from the access library up into the front end. Each is a hook that
// the front end sets when it starts; until then a safe default serves.
#pragma once

struct _HTStream;
struct _HTPresentation;
struct _HTParentAnchor;

struct HTUpcalls {
    // Puts the text into pane 0 of the main frame's status bar, shown at once.
    void (*showProgress)(const char* text);
    // The view's short file name for an address, into `out` of `size` bytes.
    void (*mungeName)(const char* address, char* out, int size);
    // Appends a temporary file to the application's list of files to delete.
    void (*addTempFile)(const char* path);
    // Hands an address to the active view's LoadDocument with the Load to Disk
    // switch; 0 when there is no view.
    int (*loadInView)(const char* address);
    // Reads the personal annotation log; its result is the suffix table's.
    int (*setupAnnotations)();
    // Shows or hides the main frame's search bar.
    void (*showSearchBar)(int show);
    // The FTP login dialog for `user`: the password typed into `password` of
    // `size` bytes and 1 on OK, 0 on Cancel (the default: no password).
    int (*askFtpPassword)(const char* user, char* password, int size);
    // The stream that plays a sound document (the converter of the audio
    // rows); the default makes none, so the load cannot convert the sound.
    _HTStream* (*audioStream)(_HTPresentation* pres, _HTParentAnchor* anchor, _HTStream* sink);
    // A load has ended: pane 0 of the status bar shows the idle text again.
    void (*endProgress)();
};

// The default name shortener: an 8.3 name from the address's last segment.
void HTShortFileName(const char* address, char* out, int size);
// Deletes the temporary files that the default list holds (at exit).
void HTDeleteDefaultTempFiles();

const HTUpcalls& HTGetUpcalls();
// Null members keep their defaults.
void HTSetUpcalls(const HTUpcalls& upcalls);
