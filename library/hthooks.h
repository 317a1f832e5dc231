// Hook tables: structs whose members are all function pointers, the calls one
// layer makes up into the one above it. Each table in use starts with a safe
// default in every member; a setter merges what the layer above gives into it.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace hthooks {

constexpr std::size_t kSlot = sizeof(void (*)());

template <typename Table> constexpr void checkTable() {
    static_assert(std::is_trivially_copyable_v<Table> && std::is_standard_layout_v<Table>,
                  "a hook table is a plain struct");
    static_assert(sizeof(Table) % kSlot == 0, "a hook table holds function pointers alone");
}

// A member is null when all its bytes are zero, as a null pointer is here.
inline bool isNull(const unsigned char* member) {
    static const unsigned char kNull[kSlot] = {};
    return std::memcmp(member, kNull, kSlot) == 0;
}

} // namespace hthooks

// The number of members of a hook table. Beside each setter a compile-time
// check holds it to the members that have their default, so that a member
// added to a table cannot be left without one.
template <typename Table> constexpr std::size_t HTHookCount() {
    hthooks::checkTable<Table>();
    return sizeof(Table) / hthooks::kSlot;
}

// Each member of `set` that is not null replaces that member of `table`; a
// null one keeps what `table` holds. Every member, whatever the table.
template <typename Table> void HTMergeHooks(Table& table, const Table& set) {
    hthooks::checkTable<Table>();
    auto* to = reinterpret_cast<unsigned char*>(&table);
    const auto* from = reinterpret_cast<const unsigned char*>(&set);
    for (std::size_t at = 0; at < sizeof(Table); at += hthooks::kSlot)
        if (!hthooks::isNull(from + at))
            std::memcpy(to + at, from + at, hthooks::kSlot);
}

// True when no member of `table` is null.
template <typename Table> bool HTHooksComplete(const Table& table) {
    hthooks::checkTable<Table>();
    const auto* bytes = reinterpret_cast<const unsigned char*>(&table);
    for (std::size_t at = 0; at < sizeof(Table); at += hthooks::kSlot)
        if (hthooks::isNull(bytes + at))
            return false;
    return true;
}
