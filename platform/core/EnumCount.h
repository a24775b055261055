#pragma once
// Whether a count typed beside an enumeration still counts it, checked by the compiler.

#include <string_view>

namespace kv {

// Whether V is one of its enumeration's named values: the compiler names the template argument by the
// value's name when it has one, as a cast of a number when not.
template <auto V> constexpr bool IsNamedEnumerator()
{
    constexpr std::string_view signature = __PRETTY_FUNCTION__;
    constexpr std::string_view::size_type at = signature.rfind(std::string_view("V = "));
    static_assert(at != std::string_view::npos, "the compiler names the template argument");
    return signature[at + 4] != '(';
}

// Values numbered from 0 without gaps: Count - 1 is named, Count is not (a value added after the last one
// moves the count behind).
template <class E, int Count> constexpr bool CountsEnumeration()
{
    return IsNamedEnumerator<static_cast<E>(Count - 1)>() && !IsNamedEnumerator<static_cast<E>(Count)>();
}

} // namespace kv
