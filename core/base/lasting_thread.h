// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Threads that live as long as the process, for work that would otherwise start a thread of its
// own per job. A thread that ends runs the destructors of its thread_local objects, among them
// Qt's own (the regular-expression engine's stack, used by any file-name filter, and what an
// image reader leaves behind): in the MinGW build those run after the thread's TLS block is
// freed, and a later job of the same process crashed there. Threads ending with the process run
// none, so a job's thread never ends: it waits for the next job instead.
#include <functional>
#include <future>

namespace vantorel {

// Runs task on a lasting thread: an idle one of those started before, or a new one (one thread
// per waiting task, so a job started while another runs does not wait behind it).
void run_on_lasting_thread(std::function<void()> task);

// The same, with a future that is ready once task has returned; it carries task's exception.
// Waiting on it stands in for joining a thread of the job's own.
std::future<void> start_on_lasting_thread(std::function<void()> task);

}  // namespace vantorel
