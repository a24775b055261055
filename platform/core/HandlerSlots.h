#pragma once
// Event handler members that cost one byte each until one is set.

#include "platform/core/MadeWhenNeeded.h"

#include <cstddef>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace kv {

// An object's event handlers that live in one block made when the first of them is set (a holder's
// m_handlers, a tuple): most objects get none, and each empty std::function is 32 bytes. Each handler stays a
// member (`c->OnClick = ...`, `if (OnClick)`, `OnClick(sender)`) that takes one byte: a slot that finds its
// holder from its own place, Index bytes from the start of a holder laid out plainly (standard layout, the
// slots first, checked where each holder is declared).
// A slot is not copied (a copy would look for its holder in the wrong place): a handler is copied out with Get().
template <class Holder, class F, std::size_t Index> class THandlerSlot;
template <class T> inline constexpr bool kIsHandlerSlot = false;
template <class H, class F, std::size_t I> inline constexpr bool kIsHandlerSlot<THandlerSlot<H, F, I>> = true;

template <class Holder, class F, std::size_t Index> class THandlerSlot {
public:
    THandlerSlot() = default;
    THandlerSlot(const THandlerSlot &) = delete;
    THandlerSlot &operator=(const THandlerSlot &other) { return *this = F(other.Get()); }
    template <class H, std::size_t I> THandlerSlot &operator=(const THandlerSlot<H, F, I> &other)
    {
        return *this = F(other.Get());
    }
    template <class G>
        requires(!kIsHandlerSlot<std::remove_cvref_t<G>> && std::is_constructible_v<F, G &&>)
    THandlerSlot &operator=(G &&g)
    {
        F value(std::forward<G>(g));
        Holder &h = Owner();
        // clearing a handler never set makes no block
        if (value || h.m_handlers.Find())
            std::get<Index>(h.m_handlers.Made()) = std::move(value);
        return *this;
    }
    explicit operator bool() const
    {
        const F *f = Find();
        return f && *f;
    }
    operator const F &() const { return Get(); }
    const F &Get() const
    {
        static const F none;
        const F *f = Find();
        return f ? *f : none;
    }
    template <class... A> decltype(auto) operator()(A &&...args) const { return Get()(std::forward<A>(args)...); }

private:
    Holder &Owner() { return *reinterpret_cast<Holder *>(reinterpret_cast<char *>(this) - Index); }
    const Holder &Owner() const { return *reinterpret_cast<const Holder *>(reinterpret_cast<const char *>(this) - Index); }
    const F *Find() const
    {
        const auto *block = Owner().m_handlers.Find();
        return block ? &std::get<Index>(*block) : nullptr;
    }
};

// A holder's block of handlers (its member m_handlers, after the slots), made by the first handler set.
template <class... F> using THandlerBlock = TMadeWhenNeeded<std::tuple<F...>>;

} // namespace kv
