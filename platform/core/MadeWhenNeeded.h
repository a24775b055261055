#pragma once
// A part of an object made when it is first needed: most objects never need it, and an empty part of
// their own would cost each of them its whole size.

namespace kv {

template <class T> class TMadeWhenNeeded {
public:
    TMadeWhenNeeded() = default;
    TMadeWhenNeeded(const TMadeWhenNeeded &) = delete;
    TMadeWhenNeeded &operator=(const TMadeWhenNeeded &) = delete;
    ~TMadeWhenNeeded() { delete m_made; }

    explicit operator bool() const { return m_made != nullptr; }
    // The part once made (check first: none is made otherwise).
    T *operator->() { return m_made; }
    const T *operator->() const { return m_made; }
    const T *Find() const { return m_made; }
    // The part, made now if it was not.
    T &Made() { return m_made ? *m_made : *(m_made = new T); }
    // The part, or an empty one shared by all while none is made (for reading).
    const T &OrEmpty() const
    {
        static const T none;
        return m_made ? *m_made : none;
    }

private:
    T *m_made = nullptr;
};

} // namespace kv
