// Circular doubly linked list with a sentinel, for nodes that carry their own links. The
// engine's hand-over lists (packets, frames) move whole chains in O(1) under a spin lock.
#pragma once

namespace orvane {

struct ListLink {
    ListLink* next = nullptr;
    ListLink* prev = nullptr;
};

// T must derive from ListLink. A node is on at most one list at a time.
template <typename T>
class IntrusiveList {
  public:
    IntrusiveList() { sentinel_.next = sentinel_.prev = &sentinel_; }
    IntrusiveList(const IntrusiveList&) = delete;
    IntrusiveList& operator=(const IntrusiveList&) = delete;

    bool Empty() const { return sentinel_.next == &sentinel_; }

    void PushBack(T* node) {
        ListLink* link = node;
        link->prev = sentinel_.prev;
        link->next = &sentinel_;
        sentinel_.prev->next = link;
        sentinel_.prev = link;
    }

    // Null when empty.
    T* PopFront() {
        if (Empty())
            return nullptr;
        ListLink* link = sentinel_.next;
        Unlink(link);
        return static_cast<T*>(link);
    }

    // Null when empty.
    T* PopBack() {
        if (Empty())
            return nullptr;
        ListLink* link = sentinel_.prev;
        Unlink(link);
        return static_cast<T*>(link);
    }

    // Removes a node that is on this list.
    void Remove(T* node) { Unlink(node); }

    // Moves every node of `other`, order kept, to the tail of this list; `other` is empty after.
    void SpliceBack(IntrusiveList& other) {
        if (other.Empty())
            return;
        ListLink* first = other.sentinel_.next;
        ListLink* last = other.sentinel_.prev;
        other.sentinel_.next = other.sentinel_.prev = &other.sentinel_;
        first->prev = sentinel_.prev;
        sentinel_.prev->next = first;
        last->next = &sentinel_;
        sentinel_.prev = last;
    }

    T* First() const { return Empty() ? nullptr : static_cast<T*>(sentinel_.next); }
    T* Last() const { return Empty() ? nullptr : static_cast<T*>(sentinel_.prev); }
    T* Next(const T* node) const {
        const ListLink* link = node;
        return link->next == &sentinel_ ? nullptr : static_cast<T*>(link->next);
    }

  private:
    static void Unlink(ListLink* link) {
        link->prev->next = link->next;
        link->next->prev = link->prev;
        link->next = link->prev = nullptr;
    }

    ListLink sentinel_;
};

}  // namespace orvane
