#pragma once
// AttRowIds: the identities of a list's rows in the list's order (the rowids of its records, taken
// once by the list's count), so that the list's rows are read by identity afterwards and stay the
// records its search found. Four bytes a row while every identity fits in 32 bits (rowids of a
// site's tables do); eight from the first that does not.
//
// An identity may stand in several neighbouring rows (a record shown once for each of several
// persons, a person shown once for each of her assignments): Repeat tells the k-th of them, which
// shows the k-th row of that identity in the list's order of such rows.
//
// Not thread-safe: one thread fills it (a list's count), then it is only read, or shared read-only.
#include <cstddef>
#include <cstdint>
#include <vector>

class AttRowIds {
public:
    void Push(int64_t id)
    {
        if (wide_.empty() && id >= 0 && id <= UINT32_MAX) {
            narrow_.push_back(static_cast<uint32_t>(id));
            return;
        }
        if (wide_.empty()) wide_.assign(narrow_.begin(), narrow_.end()), narrow_ = {};
        wide_.push_back(id);
    }
    int64_t At(size_t i) const { return wide_.empty() ? narrow_[i] : wide_[i]; }
    size_t Size() const { return wide_.empty() ? narrow_.size() : wide_.size(); }
    bool Empty() const { return Size() == 0; }
    // Row i leaves the list: the rows after it move up.
    void Erase(size_t i)
    {
        if (i >= Size()) return;
        if (wide_.empty()) narrow_.erase(narrow_.begin() + static_cast<std::ptrdiff_t>(i));
        else wide_.erase(wide_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Rows past n leave the list.
    void Truncate(size_t n)
    {
        if (n >= Size()) return;
        if (wide_.empty()) narrow_.resize(n);
        else wide_.resize(n);
    }
    // How many rows just before row i hold the same identity.
    int Repeat(size_t i) const
    {
        int k = 0;
        while (i > static_cast<size_t>(k) && At(i - k - 1) == At(i)) ++k;
        return k;
    }
    // The memory the identities take.
    size_t Bytes() const { return narrow_.capacity() * sizeof(uint32_t) + wide_.capacity() * sizeof(int64_t); }
    void Shrink()
    {
        narrow_.shrink_to_fit();
        wide_.shrink_to_fit();
    }

private:
    std::vector<uint32_t> narrow_;
    std::vector<int64_t> wide_;
};
