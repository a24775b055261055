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
// slots first, checked where each holder is declared: KV_HANDLER_SLOTS).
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

// A holder's handlers from one list: LIST(X) names X(type, name) once for each handler. KV_HANDLER_SLOTS(Holder,
// LIST), first in the holder, declares a slot per entry numbered by its place in the list, the block of the
// listed types after them (m_handlers), and a compile-time check that the holder is laid out plainly and each
// slot stands as many bytes from its start as its number says.
#define KV_HANDLER_SLOTS(Holder, LIST)                                                                                 \
    using THandlerHolderType = Holder;                                                                               \
    enum : std::size_t { LIST(KV_HANDLER_SLOT_NUMBER_) };                                                            \
    LIST(KV_HANDLER_SLOT_MEMBER_)                                                                                    \
    ::kv::TMadeWhenNeeded<decltype(std::tuple_cat(std::tuple<>() LIST(KV_HANDLER_SLOT_TYPE_)))> m_handlers;         \
    static void CheckHandlerSlots()                                                                                  \
    {                                                                                                                \
        static_assert(std::is_standard_layout_v<Holder>, "a handler holder is laid out plainly");                     \
        LIST(KV_HANDLER_SLOT_PLACE_)                                                                                 \
    }
#define KV_HANDLER_SLOT_NUMBER_(F, Name) Name##SlotNumber,
#define KV_HANDLER_SLOT_MEMBER_(F, Name) ::kv::THandlerSlot<THandlerHolderType, F, Name##SlotNumber> Name;
#define KV_HANDLER_SLOT_TYPE_(F, Name) , std::tuple<F>()
#define KV_HANDLER_SLOT_PLACE_(F, Name)                                                                              \
    static_assert(offsetof(THandlerHolderType, Name) == Name##SlotNumber, "a handler slot stands at its number");

} // namespace kv
