// SPDX-License-Identifier: AGPL-3.0-or-later
// Linked into the test programs of a ThreadSanitizer build only (make tsan).
//
// QProcess starts its children with clone(CLONE_VM | CLONE_VFORK): the child runs in the
// parent's memory until it execs. ThreadSanitizer's clone interceptor sets up its state for a
// child with memory of its own and, sharing the parent's, leaves the parent's state broken: the
// first test that starts the command line stops at an internal check of the sanitizer. So here
// a start with shared memory becomes one with a copy of it, as the sanitizer turns vfork into
// fork: still suspended until the exec (CLONE_VFORK kept), then handed to the sanitizer's own
// interceptor, which keeps track of the copy properly. Threads (CLONE_THREAD) pass unchanged.
#ifdef __linux__
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

extern "C" int __interceptor_clone(int (*fn)(void*), void* stack, int flags, void* arg,
                                   int* parent_tid, void* tls, pid_t* child_tid);

// Takes the place of the sanitizer's weak clone, which is the same function under this name.
extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...)
{
    va_list more;
    va_start(more, arg);
    int* const parent_tid = va_arg(more, int*);
    void* const tls = va_arg(more, void*);
    pid_t* const child_tid = va_arg(more, pid_t*);
    va_end(more);
    if ((flags & CLONE_VM) && !(flags & CLONE_THREAD))
        flags &= ~CLONE_VM;
    return __interceptor_clone(fn, stack, flags, arg, parent_tid, tls, child_tid);
}
#endif
