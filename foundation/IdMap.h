#pragma once
// Values kept by an integer ID. The IDs of one tree or one file lie close together and mostly come in order:
// over a range not much wider than their number they are kept in a plain array indexed by the ID, so that
// neighbouring IDs share memory (a hash table of hundreds of thousands of rows costs a scattered access, beyond
// the processor's caches, per row). IDs spread wider, or outside the range prepared, go to a hash table.
#include <QHash>

#include <vector>

namespace kv {

template <typename V>
class TIdMap {
public:
    // Room for count IDs expected in [low, high]; an array over the range when it is at most a few times the
    // count, so that a spread-out file costs no more memory than its rows. Called on an empty map.
    void Reserve(qint64 low, qint64 high, qsizetype count)
    {
        if (count > 0 && high >= low && quint64(high) - quint64(low) < quint64(count) * 4 + 1024) {
            m_low = low;
            m_slots.resize(size_t(quint64(high) - quint64(low) + 1));
        } else {
            m_others.reserve(count);
        }
    }
    // The value of the ID, null when it has none.
    V *Find(qint64 id)
    {
        if (TSlot *s = Slot(id))
            return s->Held ? &s->Value : nullptr;
        const auto it = m_others.find(id);
        return it == m_others.end() ? nullptr : &*it;
    }
    const V *Find(qint64 id) const { return const_cast<TIdMap *>(this)->Find(id); }
    V Value(qint64 id, const V &none = V()) const
    {
        const V *v = Find(id);
        return v ? *v : none;
    }
    // The value of the ID, made with V's default when it has none.
    V &operator[](qint64 id)
    {
        if (TSlot *s = Slot(id)) {
            s->Held = true;
            return s->Value;
        }
        return m_others[id];
    }

private:
    struct TSlot {
        V Value{};
        bool Held = false;
    };
    TSlot *Slot(qint64 id)
    {
        const quint64 at = quint64(id) - quint64(m_low);
        return at < m_slots.size() ? &m_slots[size_t(at)] : nullptr;
    }

    qint64 m_low = 0;
    std::vector<TSlot> m_slots;
    QHash<qint64, V> m_others;
};

} // namespace kv
