// The access library's notices to the user: alerts and progress, both written
// to the debugger output.
#pragma once

void HTAlert(const char* Msg);
void HTProgress(const char* Msg);
