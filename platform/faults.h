#pragma once
// A seam for tests: make the Nth call of one platform operation fail or come up short.
namespace platform::faults {

enum class Op { Open, Read, Write, Flush, Rename, Remove, Copy, SetAttributes, SetTimes, List, Lock, Count_ };

enum class Kind { None, Fail, Short };

// Calls are counted from 1 after Arm; the nth call of op gets `kind`.
void Arm(Op op, int nth, Kind kind = Kind::Fail);
void Disarm();
int Calls(Op op);
// Called by each operation on entry; counts the call and says what it must do.
Kind Check(Op op);
// Runs `action` on entry to the nth call of op after this call (the call itself goes on),
// as another program acting at that moment would; Disarm forgets it.
void Hook(Op op, int nth, void (*action)(void*), void* context);

}  // namespace platform::faults
