/*
 * Rewrites addresses through an ordered list of wildcard rules kept in file-wide state. HTAddRule
 * appends at the tail and HTTranslate walks from the head, so rules apply in the order they were
 * added. Each rule sees the address as the earlier ones left it, until one passes or refuses it or
 * the list ends. For each rule, matches finds the text under the "*" and substitute puts it into
 * the replacement.
 */
#include "library/htrules.h"

#include <cstring>

#include "library/htparse.h"
#include "library/htstring.h"
#include "library/winutils.h"

namespace {

struct _rule {
    _rule* next;
    HTRuleOp op;
    char* pattern;
    char* equiv; // may be null
};

// Both pointers are null for an empty list; otherwise rule_tail is the last node, whose next is
// null.
_rule* rules = nullptr;
_rule* rule_tail = nullptr;

// Builds `equiv` with its "*" replaced by `middle` (when both are given).
char* substitute(const char* equiv, const char* middle, std::size_t middleLength) {
    const char* star = middle ? std::strchr(equiv, '*') : nullptr;
    std::size_t length = std::strlen(equiv);
    std::size_t size = star ? length - 1 + middleLength + 1 : length + 1;
    auto* text = static_cast<char*>(WinMalloc(static_cast<DWORD>(size), "htrules", __LINE__));
    if (!text) {
        TraceOutOfMemory("htrules", "HTTranslate");
        return nullptr;
    }
    if (!star) {
        std::memcpy(text, equiv, length + 1);
        return text;
    }
    std::size_t before = static_cast<std::size_t>(star - equiv);
    std::memcpy(text, equiv, before);
    std::memcpy(text + before, middle, middleLength);
    // The count covers the text behind the "*" and its terminator.
    std::memcpy(text + before + middleLength, star + 1, length - before);
    return text;
}

// Whether `pattern` matches `text`; for a pattern with "*" the matched middle
// is returned through `middle` and `middleLength`.
bool matches(const char* pattern, const char* text, const char** middle,
             std::size_t* middleLength) {
    *middle = nullptr;
    *middleLength = 0;
    // Only the first "*" is a wildcard; a later one must appear literally in the text.
    const char* star = std::strchr(pattern, '*');
    if (!star)
        return std::strcmp(pattern, text) == 0;
    std::size_t prefix = static_cast<std::size_t>(star - pattern);
    std::size_t suffix = std::strlen(star + 1);
    std::size_t length = std::strlen(text);
    // The length test keeps prefix and suffix from sharing characters: "ab*ba" refuses "aba", as 3
    // < 2 + 2. It also keeps the suffix pointer inside the text. An empty middle is allowed.
    if (length < prefix + suffix || std::strncmp(text, pattern, prefix) != 0 ||
        std::strcmp(text + length - suffix, star + 1) != 0)
        return false;
    *middle = text + prefix;
    *middleLength = length - prefix - suffix;
    return true;
}

} // namespace

int HTAddRule(HTRuleOp op, const char* pattern, const char* equiv) {
    if (!pattern)
        return 0;
    // The zeroed record matters: HTSACopy frees the old value of its target, so pattern and equiv
    // must start null.
    auto* rule = static_cast<_rule*>(WinCalloc(1, sizeof(_rule), "htrules", __LINE__));
    if (!rule) {
        TraceOutOfMemory("htrules", "HTAddRule");
        return 0;
    }
    rule->op = op;
    HTSACopy(&rule->pattern, pattern, "htrules", __LINE__);
    if (equiv)
        HTSACopy(&rule->equiv, equiv, "htrules", __LINE__);
    // A rule is linked only once its copies exist, so the list never holds a half-built one.
    if (!rule->pattern || (equiv && !rule->equiv)) {
        WinFree(rule->pattern);
        WinFree(rule->equiv);
        WinFree(rule);
        return 0;
    }
    if (rule_tail)
        rule_tail->next = rule;
    else
        rules = rule;
    rule_tail = rule;
    return 1;
}

void HTClearRules() {
    while (rules) {
        _rule* next = rules->next;
        WinFree(rules->pattern);
        WinFree(rules->equiv);
        WinFree(rules);
        rules = next;
    }
    // A stale tail would make the next HTAddRule write into a freed node.
    rule_tail = nullptr;
}

char* HTTranslate(const char* address) {
    if (!address)
        return nullptr;
    char* current = nullptr;
    if (!HTSACopy(&current, address, "htrules", __LINE__))
        return nullptr;

    for (const _rule* rule = rules; rule; rule = rule->next) {
        const char* middle = nullptr;
        std::size_t middleLength = 0;
        if (!matches(rule->pattern, current, &middle, &middleLength))
            continue;

        // Callers get null here and also when memory runs out, so null alone does not prove that a
        // rule refused the address.
        if (rule->op == HT_Fail || rule->op == HT_Invalid) {
            if (WWW_TraceFlag)
                TraceOutput("HTRule: *** FAIL `%ls'\r\n", HTTraceAddress(current).c_str());
            WinFree(current);
            return nullptr;
        }
        if (rule->op == HT_Pass && !rule->equiv) {
            if (WWW_TraceFlag)
                TraceOutput("HTRule: Pass `%ls'\r\n", HTTraceAddress(current).c_str());
            return current;
        }
        if (rule->equiv) {
            char* mapped = substitute(rule->equiv, middle, middleLength);
            if (!mapped) {
                WinFree(current);
                return nullptr;
            }
            if (WWW_TraceFlag)
                TraceOutput("For `%ls' using `%ls'\r\n", HTTraceAddress(current).c_str(),
                            HTTraceAddress(mapped).c_str());
            // The middle points into current, so current is freed only after substitute has copied
            // from it.
            WinFree(current);
            current = mapped;
        }
        if (rule->op == HT_Pass) {
            if (WWW_TraceFlag)
                TraceOutput("HTRule: ...and pass `%ls'\r\n", HTTraceAddress(current).c_str());
            return current;
        }
    }
    // No rule settled the address, so it is returned with the mappings made so far; an empty list
    // gives a plain copy.
    return current;
}
