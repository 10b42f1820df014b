#pragma once
// Gives the memory a capture freed back to the system once the program is
// idle again: the allocator keeps freed pages of its heaps (the main one and
// the worker thread's) for later use, which for a program that sits in the
// tray all day means for ever.
namespace kwp::qt {

// Asks for the free memory to go back when the event loop next runs idle;
// several asks before then are one.
void ReturnFreeMemoryWhenIdle();

}  // namespace kwp::qt
