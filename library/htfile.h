// Local files and the suffix table: what a file is from its name, the
// translation between addresses and local paths, and the load routine of the
// "file" and "ftp" records.
#pragma once

#include "library/htaccess.h"
#include "library/htatom.h"

int HTFileInit();
void HTSetSuffix(const char* suffix, const char* representation, float value);
const char* HTFileSuffix(HTFormat rep);
HTFormat HTFileFormat(const char* filename, int bDefaultHTML);
void HTFileCleanup();
char* HTLocalName(const char* name);
char* WWW_nameOfFile(const char* name);
int HTLoadFile(const char* addr, HTParentAnchor* anchor, HTFormat format_out, HTStream* sink,
               int bOverrideType, const char* szType);
HTStream* HTFileSaveStream(HTParentAnchor* anchor);
