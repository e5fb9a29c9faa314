#pragma once
// A manager's cached rows (a table it keeps in memory, or the result of its last search): filled by a
// load or while a search runs, read as copies, changed one row at a time. Guarded by its own lock,
// which is held only while the list itself is read or changed, never across a database call or a
// notice, so the managers take no two locks at once.
#include <algorithm>
#include <mutex>
#include <vector>

template <class Row>
class AttCachedList {
public:
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_rows.clear();
    }
    void Assign(std::vector<Row> rows)
    {
        std::lock_guard lock(m_mutex);
        m_rows = std::move(rows);
    }
    void Append(const Row& row)
    {
        std::lock_guard lock(m_mutex);
        m_rows.push_back(row);
    }
    std::vector<Row> Copy() const
    {
        std::lock_guard lock(m_mutex);
        return m_rows;
    }
    int Size() const
    {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(m_rows.size());
    }
    // False (out untouched) for a position outside the list.
    bool At(int index, Row& out) const
    {
        std::lock_guard lock(m_mutex);
        if (index < 0 || index >= static_cast<int>(m_rows.size())) return false;
        out = m_rows[index];
        return true;
    }
    // The first row for which match holds.
    template <class Match>
    bool Find(Match match, Row& out) const
    {
        std::lock_guard lock(m_mutex);
        auto it = std::find_if(m_rows.begin(), m_rows.end(), match);
        if (it == m_rows.end()) return false;
        out = *it;
        return true;
    }
    // The position of the first row for which match holds, -1 when none.
    template <class Match>
    int IndexOf(Match match) const
    {
        std::lock_guard lock(m_mutex);
        auto it = std::find_if(m_rows.begin(), m_rows.end(), match);
        return it == m_rows.end() ? -1 : static_cast<int>(it - m_rows.begin());
    }
    // Runs change on the first row for which match holds; false when none.
    template <class Match, class Change>
    bool ChangeFirst(Match match, Change change)
    {
        std::lock_guard lock(m_mutex);
        auto it = std::find_if(m_rows.begin(), m_rows.end(), match);
        if (it == m_rows.end()) return false;
        change(*it);
        return true;
    }
    template <class Match>
    bool ReplaceFirst(Match match, const Row& row)
    {
        return ChangeFirst(match, [&row](Row& r) { r = row; });
    }
    // Runs change on the whole list at once (readers see it before or after, never half-way).
    template <class Change>
    void Update(Change change)
    {
        std::lock_guard lock(m_mutex);
        change(m_rows);
    }
    template <class Match>
    bool EraseFirst(Match match)
    {
        std::lock_guard lock(m_mutex);
        auto it = std::find_if(m_rows.begin(), m_rows.end(), match);
        if (it == m_rows.end()) return false;
        m_rows.erase(it);
        return true;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Row> m_rows;
};
