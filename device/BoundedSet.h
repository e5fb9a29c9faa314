#pragma once
// device::BoundedSet: a hashed set that holds at most `capacity` keys; a key added to a full set
// makes it forget the oldest one first. For what is worth remembering but harmless to forget (the
// ID numbers of persons terminals reported). Not thread-safe: the owner guards it.
#include <cstddef>
#include <list>
#include <unordered_map>

namespace device {

template <class Key>
class BoundedSet {
public:
    explicit BoundedSet(size_t capacity) : capacity_(capacity ? capacity : 1) {}

    // False when the key is there already.
    bool Insert(const Key& key)
    {
        if (index_.count(key)) return false;
        if (order_.size() >= capacity_) {
            index_.erase(order_.front());
            order_.pop_front();
        }
        order_.push_back(key);
        index_.emplace(key, std::prev(order_.end()));
        return true;
    }
    bool Contains(const Key& key) const { return index_.count(key) != 0; }
    void Erase(const Key& key)
    {
        const auto it = index_.find(key);
        if (it == index_.end()) return;
        order_.erase(it->second);
        index_.erase(it);
    }
    size_t Size() const { return order_.size(); }

private:
    size_t capacity_;
    std::list<Key> order_;  // oldest first
    std::unordered_map<Key, typename std::list<Key>::iterator> index_;
};

}  // namespace device
