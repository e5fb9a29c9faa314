#pragma once
// AttRowIds: the identities of a list's rows in the list's order (the rowids of its records, taken
// once by the list's count), so that the list's rows are read by identity afterwards and stay the
// records its search found. Four bytes a row while every identity fits in 32 bits (rowids of a
// site's tables do); eight from the first that does not. Held in parts of kPart rows, so that a
// count of millions grows a part at a time and copies no more than its last part when it grows.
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
    static constexpr size_t kPart = size_t(1) << 16;

    void Push(int64_t id)
    {
        if (wide_.empty() && id >= 0 && id <= UINT32_MAX) {
            Append(narrow_, static_cast<uint32_t>(id));
        } else {
            if (wide_.empty()) Widen();
            Append(wide_, id);
        }
        ++size_;
    }
    int64_t At(size_t i) const { return wide_.empty() ? narrow_[i / kPart][i % kPart] : wide_[i / kPart][i % kPart]; }
    size_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }
    // Row i leaves the list: the rows after it move up.
    void Erase(size_t i)
    {
        if (i >= size_) return;
        if (wide_.empty()) Remove(narrow_, i);
        else Remove(wide_, i);
        --size_;
    }
    // Rows past n leave the list.
    void Truncate(size_t n)
    {
        while (size_ > n) {
            if (wide_.empty()) Pop(narrow_);
            else Pop(wide_);
            --size_;
        }
    }
    // How many rows just before row i hold the same identity.
    int Repeat(size_t i) const
    {
        int k = 0;
        while (i > static_cast<size_t>(k) && At(i - k - 1) == At(i)) ++k;
        return k;
    }
    // The memory the identities take.
    size_t Bytes() const
    {
        size_t n = 0;
        for (const auto& part : narrow_) n += part.capacity() * sizeof(uint32_t);
        for (const auto& part : wide_) n += part.capacity() * sizeof(int64_t);
        return n;
    }

private:
    template <class T>
    static void Append(std::vector<std::vector<T>>& parts, T id)
    {
        if (parts.empty() || parts.back().size() == kPart) parts.emplace_back();
        parts.back().push_back(id);
    }
    template <class T>
    static void Pop(std::vector<std::vector<T>>& parts)
    {
        parts.back().pop_back();
        if (parts.back().empty()) parts.pop_back();
    }
    // Each part after i's gives its first row to the part before it.
    template <class T>
    void Remove(std::vector<std::vector<T>>& parts, size_t i)
    {
        for (size_t p = i / kPart; p < parts.size(); ++p) {
            std::vector<T>& part = parts[p];
            if (p == i / kPart) part.erase(part.begin() + static_cast<std::ptrdiff_t>(i % kPart));
            if (p + 1 < parts.size()) {
                part.push_back(parts[p + 1].front());
                parts[p + 1].erase(parts[p + 1].begin());
            }
        }
        if (parts.back().empty()) parts.pop_back();
    }
    void Widen()
    {
        for (const auto& part : narrow_) wide_.emplace_back(part.begin(), part.end());
        narrow_ = {};
    }

    std::vector<std::vector<uint32_t>> narrow_;
    std::vector<std::vector<int64_t>> wide_;
    size_t size_ = 0;
};
