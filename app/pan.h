// The personal annotation store: the annotations of each address, kept as
// annotation files in the annotation directory with the personal annotation
// log beside them, read into a table of 100 buckets once per run, and listed
// as links at the end of every HTML page.
#pragma once

#include <string>

#include "library/htext.h"

// Whether the annotation directory setting names a folder: an empty one is
// refused, and then nothing of the store is read or written.
bool PanDirectoryUsable();
// Sets the store up once (empties the table, fixes the log's name and reads
// the log); later calls do nothing. While the directory setting is not
// usable the store stays empty and is set up at a later call. Always 1.
int ve_setup_pan_list();
int ve_init_pan();
// Reads the log into the table. A file there that cannot be read as a log,
// or not whole, is marked to be kept: the next write moves it aside.
void ve_read_pan_file(const char* filename);
// Rewrites the whole log from the table: into a new file in the directory,
// written through to the disk, then renamed over the old log. A log that
// set-up could not read is first moved to the free name "LOG.<n>" beside
// it, which `keptAs` gets. 1 when done; 0 when it failed (or the directory
// setting is not usable), which leaves the old log as it was.
int ve_write_pan_list(std::string* keptAs = nullptr);
// Stores a new annotation of `url` (a null or empty title or author gets its
// default), rebuilds the shown page's links and repaints. 1 when stored; 0
// when it was not: the directory setting is not usable, the address has 20
// annotations already, or the file could not be written. Nothing of a refused
// annotation is kept.
int ve_new_pan(const char* url, const char* title, const char* author, const char* text);
// Writes annotation file `id`, which must not exist yet; 1 when written.
int ve_write_pan(int id, const char* title, const char* author, const char* text);
void ve_insert_pan_into_screen(const char* url);
// Appends the heading and the list of links of `url`'s annotations to `text`
// (the builder is on the document's personal annotation chain), and ends
// the list after the last link.
void ve_fetch_pan_links(const char* url, HText* text);
// The bucket, 0 to 99, of an address (null and empty give 0).
int hash_url(const char* url);
