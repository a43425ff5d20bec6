// The one lock of a channel's DMA engine. The ring, the board thread, the waits, the DMA-time
// actions and the timestamps each keep their own state, but all of it under this mutex: their
// steps interlock (a release must stop the transfer touching the slot and wait until the board
// thread has let go; a wait must see a count move, a transfer end and a wake-up in one order),
// so splitting the lock would only trade a simple rule for a lock order across five pieces.
//
// The engine owns it and hands it to every piece. A piece's public functions take it
// themselves; functions that take a `Lock &` or `const Lock &` first must be called with it
// held, the reference standing as the caller's proof. Only two things are done with it held that
// take other locks: the DMA-time register write (the unit's state lock) and raising an event
// (the channel's event lock). Neither ever calls back into the engine, so the order is always
// this lock first.
#pragma once

#include <condition_variable>
#include <mutex>

namespace qorsim {

using Lock = std::unique_lock<std::mutex>;

struct DmaLock {
    std::mutex mutex;
    std::condition_variable work;    // the board thread: something to start, stop or pace
    std::condition_variable changed; // waiters: a count moved, a wake-up, a transfer let go
    bool shutdown = false;           // the channel closed: every sleeper leaves for good

    // One field read or written under the lock, for the plain settings and counters.
    template <class T> T get(const T &field) {
        Lock lk(mutex);
        return field;
    }
    template <class T, class U> void set(T &field, U value) {
        Lock lk(mutex);
        field = value;
    }
};

} // namespace qorsim
