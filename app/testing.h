// The annotation store's entry points for tests only.
#pragma once

#include <vector>

// Empties the store as if the program had just started: the next use sets it
// up again from the annotation directory.
void PanResetForTests();
// The ids the table holds for `url`, in order.
std::vector<int> PanIdsForTests(const char* url);
// The highest id seen or given.
int PanHighestIdForTests();
