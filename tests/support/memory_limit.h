// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Memory that runs out on purpose: the address space this process may use is held to what it
// uses now plus a headroom, for the lifetime of the object, so one large allocation fails as it
// would on a shop's machine short of memory while the small ones around it still succeed. No
// memory is filled to get there.
//
// Linux only, and never under a sanitizer, whose shadow memory reserves terabytes of address
// space: available() is false there and the test skips. Start the worker pool before making one
// (threads need room for their stacks).
#include <cstddef>

namespace vantorel {

class AddressSpaceLimit
{
public:
    explicit AddressSpaceLimit(std::size_t headroom_bytes);
    ~AddressSpaceLimit();
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

    static bool available();
    bool ok() const { return set_; }

private:
    bool set_ = false;
    unsigned long long old_soft_ = 0;
};

}  // namespace vantorel
