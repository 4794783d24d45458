#pragma once

#include <type_traits>
#include <utility>

namespace Firebird {
class IReferenceCounted;
}

namespace vestrola::db {

// The owner of one object of the Firebird interface: an attachment, transaction, statement, cursor, metadata, blob,
// service, or a builder or status. The object is dropped when the owner ends or holds another one, on every path
// (also when a constructor throws): interfaces with a reference count are released, the others (builders, statuses)
// disposed.
//
// The Firebird calls that end an object (free, close, commit, rollback, detach) release the interface themselves
// when they succeed: end() runs such a call and forgets the object only then; after a failure the object stays
// here and is released with the owner.
template <class T>
class FbOwned {
public:
    FbOwned() = default;
    explicit FbOwned(T* object) noexcept : m_object(object) {}
    FbOwned(FbOwned&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    FbOwned& operator=(FbOwned&& other) noexcept
    {
        reset(std::exchange(other.m_object, nullptr));
        return *this;
    }
    FbOwned(const FbOwned&) = delete;
    FbOwned& operator=(const FbOwned&) = delete;
    ~FbOwned() { reset(); }

    T* get() const noexcept { return m_object; }
    T* operator->() const noexcept { return m_object; }
    explicit operator bool() const noexcept { return m_object != nullptr; }

    // Drops the object held and holds `object` instead.
    void reset(T* object = nullptr) noexcept
    {
        if (m_object)
            drop(m_object);
        m_object = object;
    }

    // Runs the object's ending call, `endCall(object, status wrapper)`. True when it succeeded (the object is gone
    // and no longer held); false with the failure left in `status` and the object still held.
    template <class Status, class EndCall>
    bool end(Status& status, EndCall endCall)
    {
        if (!m_object)
            return true;
        endCall(m_object, status.get());
        if (status.failed())
            return false;
        m_object = nullptr;
        return true;
    }

    // The same for a quiet end: a failed ending call gives way to a release (the failure stays in `status`).
    template <class Status, class EndCall>
    void endQuietly(Status& status, EndCall endCall) noexcept
    {
        if (!end(status, endCall))
            reset();
    }

private:
    static void drop(T* object) noexcept
    {
        if constexpr (std::is_base_of_v<Firebird::IReferenceCounted, T>)
            object->release();
        else
            object->dispose();
    }

    T* m_object = nullptr;
};

}  // namespace vestrola::db
