// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Work that may take seconds (decoding a 60-megapixel PNG, preparing a 300 DPI canvas) runs on
// a worker thread while the window keeps painting: the caller's event loop runs until the work
// is done, then its result or its exception comes back on the GUI thread. The caller holds its
// inputs still meanwhile (a BusyGuard), since the events that keep the window painted also
// deliver clicks. The work must only touch what it was given: core functions, their own images.
#include "core/base/lasting_thread.h"

#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <functional>
#include <optional>
#include <atomic>
#include <memory>

namespace vantorel {


template <typename T>
T run_keeping_painted(std::function<T()> work)
{
    struct Shared
    {
        std::optional<T> result;
        std::exception_ptr error;
        std::atomic<bool> done{false};
    };
    auto shared = std::make_shared<Shared>();
    run_on_lasting_thread([shared, work = std::move(work)]() mutable {
        try {
            shared->result.emplace(work());
        } catch (...) {
            shared->error = std::current_exception();
        }
        work = nullptr;   // what it holds is released before the caller goes on
        shared->done = true;
    });
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (shared->done)
            loop.quit();
    });
    poll.start(15);
    if (!shared->done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (shared->error)
        std::rethrow_exception(shared->error);
    return std::move(*shared->result);
}

}  // namespace vantorel
