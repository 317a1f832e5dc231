// Address translation: the rules every load passes through.
#pragma once

enum _HTRuleOp { HT_Invalid = 0, HT_Map = 1, HT_Pass = 2, HT_Fail = 3 };
using HTRuleOp = _HTRuleOp;

// A new text: the physical address for `address`, or null when a rule
// forbids it. The caller frees it.
char* HTTranslate(const char* address);
// Adds a rule at the end of the list; 1 on success.
int HTAddRule(HTRuleOp op, const char* pattern, const char* equiv);
// Empties the rule list.
void HTClearRules();
