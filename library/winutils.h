// The allocator every part of the browser uses, line routines over raw file
// handles, a bounded comparison and starting commands.
#pragma once

// Tracing and the settings rules have units of their own; their headers
// come with this one, which every unit of the browser includes.
#include "library/settings.h"
#include "library/trace.h"
#include "platform/kernel/types.h"

// Keeps the table of live blocks while on; set once by the main frame.
extern int iMemDebug;

// `file` is the caller's unit (its source file's name), `linenum` its line.
void* WinMalloc(DWORD dwSize, const char* file, int linenum);
void* WinCalloc(DWORD dwCount, DWORD dwSize, const char* file, int linenum);
void* WinRealloc(void* vfp, DWORD new_size);
void WinFree(void* vfp);

// Writes the leak report memdebug.txt into the Windows directory; 1 when done.
int showMemBlocks();

char* _lgets(char* buf, int n, HFILE fp);
int _lputc(int i, HFILE hf);
int _lputs(const char* s, HFILE hf);
int _lflush(HFILE fp);
int _lprintf(HFILE hf, const char* sz, ...);

int lstrncmp(const char* str1, const char* str2, int n);

// Starts an external program; on failure explains why in a message box.
int ExecuteCommand(const char* command);
