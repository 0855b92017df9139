// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// A lazy sequence consumed with its next item already being made: while the caller encodes and
// writes sheet k, sheet k + 1 is composed on a thread of its own. Each stage splits its own loops
// over the worker pool, but neither keeps every core busy alone (compose waits on a decoder or a
// renderer, encode on the compressor's last band), so side by side they fill the machine.
//
// Memory holds two items at most: the one consumed and the one being made (or made and waiting).
// The sequence is asked for item k + 1 when item k is taken, never earlier, and is called from
// one thread at a time, in order, never again once it has ended or thrown. It runs on another
// thread than the caller: it must not touch anything the caller's thread owns (a window's
// widgets), and what the consumer does with item k cannot change what item k + 1 is. A consumer
// that wants to stop throws; the item being made then still completes and is dropped.
#include "core/base/lasting_thread.h"

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <future>
#include <utility>

namespace vantorel {

// Calls consume(item) on the calling thread for every item of `next`, in order, with `next`
// running one item ahead on a lasting thread (core/base/lasting_thread.h), one per job. Returns
// once the sequence has ended. An exception from `next` is rethrown here in the place of the item
// it failed to make; one from `consume` ends the run. Either way nothing is asked of `next` after
// it, and the call returns only once `next` is no longer running.
template <typename T>
void run_one_ahead(const std::function<std::optional<T>()>& next,
                   const std::function<void(T&)>& consume)
{
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable changed;
        int wanted = 1;    // items asked for so far
        int made = 0;      // calls of next() that have returned
        bool stop = false; // the consumer has left: nothing more will be asked
        std::optional<T> item;
        std::exception_ptr error;
    } s;

    std::future<void> maker = start_on_lasting_thread([&] {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(s.mutex);
                s.changed.wait(lock, [&] { return s.made < s.wanted || s.stop; });
                if (s.made == s.wanted)
                    return;   // stopped with nothing asked for
            }
            // An item asked for is made even when the consumer stops meanwhile.
            std::optional<T> item;
            std::exception_ptr error;
            try {
                item = next();
            } catch (...) {
                error = std::current_exception();
            }
            const bool go_on = item.has_value();
            {
                const std::lock_guard<std::mutex> lock(s.mutex);
                s.item = std::move(item);
                s.error = error;
                ++s.made;
            }
            s.changed.notify_all();
            if (!go_on)
                return;
        }
    });
    // On every way out: nothing more is asked, and the item in the making is awaited.
    struct Join
    {
        Shared& s;
        std::future<void>& maker;
        ~Join()
        {
            {
                const std::lock_guard<std::mutex> lock(s.mutex);
                s.stop = true;
            }
            s.changed.notify_all();
            maker.wait();
        }
    } join{s, maker};

    for (int taken = 0;;) {
        std::optional<T> item;
        std::exception_ptr error;
        {
            std::unique_lock<std::mutex> lock(s.mutex);
            s.changed.wait(lock, [&] { return s.made > taken; });
            item = std::move(s.item);
            s.item.reset();
            error = s.error;
            ++taken;
            if (item)
                ++s.wanted;   // the next one is made while this one is consumed
        }
        s.changed.notify_all();
        if (error)
            std::rethrow_exception(error);
        if (!item)
            return;
        consume(*item);
    }
}

}  // namespace vantorel
