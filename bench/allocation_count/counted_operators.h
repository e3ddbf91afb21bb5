// The program's global allocation functions, replaced so that a counter can
// see every allocation. Each program that counts compiles
// counted_operators.cpp once and defines `note_allocation` as its count.
//
// Every form of operator new and delete is replaced together. A program
// that replaced only some would pair the runtime's own forms with ours: the
// nothrow new that std::stable_sort's buffer comes from would go uncounted,
// and under the address sanitizer (which brings its own operators) its
// memory would be freed through ours, which it reports as a mismatch.
#pragma once

namespace velutrin::allocation_count {

// Called for each allocation, on the allocating thread, before it is made.
// Must not allocate.
void note_allocation() noexcept;

}  // namespace velutrin::allocation_count
