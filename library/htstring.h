// Comparison without letter case, and copying or appending into allocated
// strings, tagged with the caller's unit and line.
#pragma once

int strcasecomp(const char* a, const char* b);
int strncasecomp(const char* a, const char* b, int n);

// Replaces *dest by a copy of src (null for a null src); returns the new string.
char* HTSACopy(char** dest, const char* src, const char* file, int linenum);
// Appends a copy of src to *dest; returns the result.
char* HTSACat(char** dest, const char* src, const char* file, int linenum);
